#include "desktop/dialog_host.h"

#include <QApplication>
#include <QCollator>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTranslator>
#include <QTreeView>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "desktop/colors.h"
#include "runtime/file_list_box.h"

namespace desktop {

namespace {

// What the file system model asks of its icon provider for every entry of a
// folder as it reads it: an icon and a type text, which for a file cost a
// type look-up (a stat and a match of its name, and of its contents where the
// name is not enough). For files that is left to the filter below, which
// asks the same provider only for the rows that are shown; folders (few,
// and shown by the side bar and the folder box too) get theirs at once.
class FolderIconProvider final : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo& info) const override {
    return IsPlainFile(info) ? QIcon() : QFileIconProvider::icon(info);
  }
  QString type(const QFileInfo& info) const override {
    return IsPlainFile(info) ? kLater : QFileIconProvider::type(info);
  }
  using QFileIconProvider::icon;
  static bool IsPlainFile(const QFileInfo& info) { return info.isFile(); }

 private:
  // Not empty: the model takes an entry whose type text did not change for
  // one it knows already, and would never show it.
  const QString kLater = QStringLiteral("…");
};

// Hides the files that the selected filter's patterns do not match, letter
// case ignored; folders always show so that the user can walk into them.
// Sorting is left to the file system model (folders first, then by name with
// letter case ignored), whose order the filter keeps; only by type, whose
// texts the model does not have for files, does the filter sort itself, as
// the model would.
//
// Qt's file system model leaves out every name that is no UTF-8 (Qt reads
// names as UTF-8 and skips those it cannot read back to the same bytes), so
// the filter adds the files of the shown folder whose names are no UTF-8
// itself: after the model's rows, named by their Latin-1 reading as the file
// list shows them, each standing for its name's bytes.
class PatternFilter final : public QSortFilterProxyModel {
 public:
  PatternFilter() {
    byName_.setNumericMode(true);
    byName_.setCaseSensitivity(Qt::CaseInsensitive);
    // Any change of rows or of what they hold ends what is kept of them.
    const auto forget = [this] { ForgetKept(); };
    connect(this, &QAbstractItemModel::rowsAboutToBeInserted, this, forget);
    connect(this, &QAbstractItemModel::rowsInserted, this, forget);
    connect(this, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
    connect(this, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(this, &QAbstractItemModel::rowsMoved, this, forget);
    connect(this, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
    connect(this, &QAbstractItemModel::layoutChanged, this, forget);
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    connect(this, &QAbstractItemModel::modelReset, this, forget);
    connect(this, &QAbstractItemModel::dataChanged, this, forget);
  }

  void sort(int column, Qt::SortOrder order) override {
    if (column == kTypeColumn) return QSortFilterProxyModel::sort(column, order);
    if (sortColumn() != -1) QSortFilterProxyModel::sort(-1, order);
    if (sourceModel()) sourceModel()->sort(column, order);
  }

  void SetPatterns(const std::string& patterns) {
    DropExtras();
    patterns_ = patterns;
    invalidateFilter();
    AddExtras();
  }

  // The folder the dialog shows, as the file system model names it.
  void SetFolder(const QString& folder) {
    DropExtras();
    folder_ = folder;
    ReadFolder();
    AddExtras();
  }

  // An added file: its name's bytes and the text shown for it.
  struct Extra {
    std::string name;
    QString shown;
    qint64 size = 0;
    QDateTime modified;
  };
  // The added file at `index`: its index holds the file's place in
  // `extras_`, which lies apart from whatever the filter's own indexes hold.
  const Extra* ExtraAt(const QModelIndex& index) const {
    if (extras_.empty() || index.model() != this) return nullptr;
    const auto* p = static_cast<const Extra*>(index.internalPointer());
    const std::less<const Extra*> before;
    if (before(p, extras_.data()) || !before(p, extras_.data() + extras_.size())) return nullptr;
    return p;
  }
  // The added file shown as `text`; nothing where none or several are.
  const Extra* ExtraShownAs(const QString& text) const {
    const Extra* found = nullptr;
    for (const Extra& extra : extras_) {
      if (extra.shown != text) continue;
      if (found) return nullptr;
      found = &extra;
    }
    return found;
  }
  const QString& Folder() const { return folder_; }

  // The added rows after the model's, under the shown folder.
  QModelIndex index(int row, int column, const QModelIndex& parent) const override {
    if (extras_.empty()) return QSortFilterProxyModel::index(row, column, parent);
    if (ExtraAt(parent)) return {};
    const int base = QSortFilterProxyModel::rowCount(parent);
    if (row >= base && column >= 0 && column < kColumns && IsFolderIndex(parent) &&
        row - base < static_cast<int>(extras_.size()))
      return createIndex(row, column, &extras_[static_cast<std::size_t>(row - base)]);
    return QSortFilterProxyModel::index(row, column, parent);
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (ExtraAt(child)) return FolderIndex();
    return QSortFilterProxyModel::parent(child);
  }
  QModelIndex sibling(int row, int column, const QModelIndex& idx) const override {
    if (ExtraAt(idx) ||
        (IsFolderIndex(idx.parent()) && row >= QSortFilterProxyModel::rowCount(idx.parent())))
      return index(row, column, idx.parent());
    return QSortFilterProxyModel::sibling(row, column, idx);
  }
  int rowCount(const QModelIndex& parent) const override {
    if (ExtraAt(parent)) return 0;
    const int base = QSortFilterProxyModel::rowCount(parent);
    return IsFolderIndex(parent) ? base + static_cast<int>(extras_.size()) : base;
  }
  int columnCount(const QModelIndex& parent) const override {
    return ExtraAt(parent) ? 0 : QSortFilterProxyModel::columnCount(parent);
  }
  bool hasChildren(const QModelIndex& parent) const override {
    if (ExtraAt(parent)) return false;
    return QSortFilterProxyModel::hasChildren(parent) ||
           (IsFolderIndex(parent) && !extras_.empty());
  }
  bool canFetchMore(const QModelIndex& parent) const override {
    return !ExtraAt(parent) && QSortFilterProxyModel::canFetchMore(parent);
  }
  void fetchMore(const QModelIndex& parent) override {
    if (!ExtraAt(parent)) QSortFilterProxyModel::fetchMore(parent);
  }
  // The name box's completion asks for the flags and the name of every row
  // of the folder at each key; those are kept until the folder's rows change.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (ExtraAt(index)) return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (!Keeps(index)) return QSortFilterProxyModel::flags(index);
    const auto row = static_cast<std::size_t>(index.row());
    if (keptFlags_.size() <= row) keptFlags_.resize(row + 1, -1);
    if (keptFlags_[row] < 0)
      keptFlags_[row] = static_cast<int>(QSortFilterProxyModel::flags(index).toInt());
    return Qt::ItemFlags(keptFlags_[row]);
  }
  QModelIndex buddy(const QModelIndex& index) const override {
    return ExtraAt(index) ? index : QSortFilterProxyModel::buddy(index);
  }
  QModelIndex mapToSource(const QModelIndex& proxy) const override {
    return ExtraAt(proxy) ? QModelIndex() : QSortFilterProxyModel::mapToSource(proxy);
  }

  // A file's icon and type, looked up when its row is first shown.
  QVariant data(const QModelIndex& index, int role) const override {
    if (const Extra* extra = ExtraAt(index)) return ExtraData(*extra, index.column(), role);
    if (role == Qt::EditRole && Keeps(index)) {
      const auto row = static_cast<std::size_t>(index.row());
      if (keptNames_.size() <= row) keptNames_.resize(row + 1);
      if (keptNames_[row].isNull())
        keptNames_[row] = QSortFilterProxyModel::data(index, role).toString();
      return keptNames_[row];
    }
    const bool icon = index.column() == 0 && role == Qt::DecorationRole;
    const bool type =
        index.column() == kTypeColumn && (role == Qt::DisplayRole || role == Qt::EditRole);
    if (icon || type)
      if (const Look* look = LookOf(mapToSource(index)))
        return icon ? QVariant(look->first) : QVariant(look->second);
    return QSortFilterProxyModel::data(index, role);
  }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
    const int byType = QString::compare(TypeOf(left), TypeOf(right));
    if (byType != 0) return byType < 0;
    return byName_.compare(left.data().toString(), right.data().toString()) < 0;
  }

  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files) return true;
    const QModelIndex index = files->index(row, 0, parent);
    if (files->isDir(index)) return true;
    return rt::MatchesPattern(files->fileName(index).toStdString(), patterns_);
  }

 private:
  static constexpr int kTypeColumn = 2;
  static constexpr int kColumns = 4;
  using Look = std::pair<QIcon, QString>;

  QModelIndex FolderIndex() const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || folder_.isEmpty()) return {};
    return mapFromSource(files->index(folder_));
  }
  bool IsFolderIndex(const QModelIndex& index) const {
    return !extras_.empty() && index.isValid() && index == FolderIndex();
  }

  // An added file's columns as the model gives a file's: name, size, type
  // (by its name's ending) and date.
  QVariant ExtraData(const Extra& extra, int column, int role) const {
    if (role == Qt::TextAlignmentRole && column == 1)
      return QVariant(Qt::AlignTrailing | Qt::AlignVCenter);
    if (column == 0 && role == Qt::DecorationRole)
      return types_.icon(QAbstractFileIconProvider::File);
    if (column == 0 && (role == QFileSystemModel::FileNameRole)) return extra.shown;
    if (column == 0 && (role == QFileSystemModel::FilePathRole))
      return folder_ + QLatin1Char('/') + extra.shown;
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (column) {
      case 0:
        return extra.shown;
      case 1:
        return QLocale::system().formattedDataSize(extra.size);
      case kTypeColumn: {
        const QMimeType mime = mimes_.mimeTypeForFile(extra.shown, QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
      }
      case 3:
        return QLocale::system().toString(extra.modified, QLocale::ShortFormat);
      default:
        return {};
    }
  }

  // The files of the folder whose names the model leaves out, in the order
  // of the file list.
  void ReadFolder() {
    namespace fs = std::filesystem;
    unnamed_.clear();
    if (folder_.isEmpty()) return;
    std::error_code ec;
    const fs::path folder(QFile::encodeName(folder_).toStdString());
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      std::error_code bad;
      if (QUtf8StringView(name).isValidUtf8() || !it->is_regular_file(bad)) continue;
      Extra extra;
      extra.shown = QString::fromStdString(rt::ShownName(name));
      extra.size = static_cast<qint64>(fs::file_size(it->path(), bad));
      struct stat st {};
      if (::stat(it->path().c_str(), &st) == 0)
        extra.modified = QDateTime::fromSecsSinceEpoch(st.st_mtime);
      extra.name = std::move(name);
      unnamed_.push_back(std::move(extra));
    }
    std::sort(unnamed_.begin(), unnamed_.end(),
              [](const Extra& a, const Extra& b) { return rt::ListOrderLess(a.name, b.name); });
  }
  // Those the patterns match, told to the views as rows after the model's.
  void AddExtras() {
    std::vector<Extra> found;
    for (const Extra& extra : unnamed_)
      if (rt::MatchesPattern(extra.name, patterns_)) found.push_back(extra);
    const QModelIndex parent = FolderIndex();
    if (found.empty() || !parent.isValid()) return;
    const int base = QSortFilterProxyModel::rowCount(parent);
    beginInsertRows(parent, base, base + static_cast<int>(found.size()) - 1);
    extras_ = std::move(found);
    endInsertRows();
  }
  // Whether `index` is one of the folder's names (column 0), whose flags and
  // names are kept; a row of another folder ends what was kept.
  bool Keeps(const QModelIndex& index) const {
    if (!index.isValid() || index.column() != 0 || index.model() != this) return false;
    if (index.internalPointer() != rowsOf_) {
      if (index.parent() != FolderIndex()) return false;
      ForgetKept();
      rowsOf_ = index.internalPointer();
    }
    return true;
  }
  void ForgetKept() const {
    keptFlags_.clear();
    keptNames_.clear();
    rowsOf_ = nullptr;
  }
  void DropExtras() {
    if (extras_.empty()) return;
    const QModelIndex parent = FolderIndex();
    if (!parent.isValid()) {
      // The folder itself went (removed or renamed), and its rows with it.
      extras_.clear();
      return;
    }
    const int base = QSortFilterProxyModel::rowCount(parent);
    beginRemoveRows(parent, base, base + static_cast<int>(extras_.size()) - 1);
    extras_.clear();
    endRemoveRows();
  }

  // The icon and type of the file at `source`; nothing for a folder.
  const Look* LookOf(const QModelIndex& source) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files || !source.isValid()) return nullptr;
    const QFileInfo info = files->fileInfo(source);
    if (!FolderIconProvider::IsPlainFile(info)) return nullptr;
    auto it = looks_.find(info.filePath());
    if (it == looks_.end())
      it = looks_.insert(info.filePath(), {types_.icon(info), types_.type(info)});
    return &*it;
  }
  QString TypeOf(const QModelIndex& source) const {
    const Look* look = LookOf(source);
    return look ? look->second : source.siblingAtColumn(kTypeColumn).data().toString();
  }

  std::string patterns_ = "*.*";
  QString folder_;
  // Kept of the folder's rows (column 0), by row: their flags (-1 until
  // asked) and their names (null until asked); `rowsOf_` is what their
  // indexes hold as theirs.
  mutable std::vector<int> keptFlags_;
  mutable std::vector<QString> keptNames_;
  mutable const void* rowsOf_ = nullptr;
  std::vector<Extra> unnamed_;  // all of the folder
  std::vector<Extra> extras_;   // those listed; replaced whole, never grown
  QMimeDatabase mimes_;
  QFileIconProvider types_;
  mutable QHash<QString, Look> looks_;
  QCollator byName_;
};

// The Open dialog. A typed name with "*" or "?" in it is no file but a
// pattern: the list shows what it matches (in the typed folder, if one is
// given) instead of the dialog closing on a file that does not exist. A file
// that the filter added for a name that is no UTF-8 is chosen by a click and
// Open, a double click or Return, or by typing the text it is shown by; the
// dialog then gives its name's bytes.
class OpenDialog final : public QFileDialog {
 public:
  // `icons` must outlive the dialog, whose model's reader thread uses it.
  OpenDialog(QWidget* parent, const QString& title, PatternFilter* filter,
             FolderIconProvider* icons)
      : QFileDialog(parent, title), filter_(filter) {
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(icons);
    filter_->setParent(this);
    setProxyModel(filter_);
    if (auto* files = qobject_cast<QFileSystemModel*>(filter_->sourceModel())) {
      connect(files, &QFileSystemModel::rootPathChanged, filter_, &PatternFilter::SetFolder);
      filter_->SetFolder(files->rootPath());
    }
    box_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (box_ && box_->completer())
      // All its rows are one line of the same font, so that a list of
      // thousands of names is laid out without measuring each.
      if (auto* popup = qobject_cast<QListView*>(box_->completer()->popup()))
        popup->setUniformItemSizes(true);
    for (const char* name : {"listView", "treeView"}) {
      auto* view = findChild<QAbstractItemView*>(QLatin1String(name));
      if (!view) continue;
      views_.push_back(view);
      view->installEventFilter(this);
      view->viewport()->installEventFilter(this);
    }
    if (!views_.empty())
      connect(views_.front()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
              &OpenDialog::ShowSelectedExtra);
  }

  // The bytes of the chosen file where it is one the filter added.
  const std::string& ChosenBytes() const { return chosen_; }

  void accept() override {
    const QString typed = box_ ? box_->text().trimmed() : QString();
    if (const PatternFilter::Extra* extra = TypedExtra(typed)) return Choose(*extra);
    if (!typed.contains(QLatin1Char('*')) && !typed.contains(QLatin1Char('?'))) {
      QFileDialog::accept();
      return;
    }
    const int slash = typed.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) setDirectory(directory().absoluteFilePath(typed.left(slash + 1)));
    filter_->SetPatterns(typed.mid(slash + 1).toStdString());
    box_->clear();
  }

 protected:
  // A double click or Return on an added file chooses it; Qt's dialog would
  // take it for a folder it cannot name.
  bool eventFilter(QObject* watched, QEvent* e) override {
    for (QAbstractItemView* view : views_) {
      const PatternFilter::Extra* extra = nullptr;
      if (watched == view->viewport() && e->type() == QEvent::MouseButtonDblClick)
        extra = filter_->ExtraAt(view->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint()));
      else if (watched == view && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
          extra = filter_->ExtraAt(view->currentIndex());
      }
      if (extra) {
        Choose(*extra);
        return true;
      }
    }
    return QFileDialog::eventFilter(watched, e);
  }

 private:
  // The selected added file, if one alone is selected.
  const PatternFilter::Extra* SelectedExtra() const {
    if (views_.empty()) return nullptr;
    const QModelIndexList rows = views_.front()->selectionModel()->selectedRows();
    return rows.size() == 1 ? filter_->ExtraAt(rows.front()) : nullptr;
  }
  // Its text goes into the name box, as Qt's dialog does for its files.
  void ShowSelectedExtra() {
    if (const PatternFilter::Extra* extra = SelectedExtra())
      if (box_ && !box_->hasFocus() && box_->isVisible()) box_->setText(extra->shown);
  }
  // The added file that `typed` names in the shown folder, unless a file of
  // that name exists as it stands.
  const PatternFilter::Extra* TypedExtra(const QString& typed) const {
    if (typed.isEmpty()) return nullptr;
    const QFileInfo file(directory().absoluteFilePath(typed));
    if (file.exists() || QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(filter_->Folder()))
      return nullptr;
    const PatternFilter::Extra* selected = SelectedExtra();
    if (selected && selected->shown == file.fileName()) return selected;
    return filter_->ExtraShownAs(file.fileName());
  }
  void Choose(const PatternFilter::Extra& extra) {
    std::string folder = QFile::encodeName(filter_->Folder()).toStdString();
    if (folder.empty() || folder.back() != '/') folder += '/';
    chosen_ = folder + extra.name;
    QDialog::accept();
  }

  PatternFilter* filter_;
  QLineEdit* box_ = nullptr;
  std::vector<QAbstractItemView*> views_;
  std::string chosen_;
};

// Makes the detail view's columns (name, size, type, date) wide enough for
// their headings and usual contents at the dialog's font, and, once the
// dialog is laid out for showing, widens it by what the view then lacks, so
// that all four columns show without scrolling or widening it by hand.
class ColumnSizer final : public QObject {
 public:
  ColumnSizer(QFileDialog& dialog, QTreeView& view) : QObject(&dialog), view_(view) {
    QHeaderView* header = view.header();
    const QFontMetrics fm(view.font());
    const int icon = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    const int pad = 3 * fm.averageCharWidth();
    // Sizes and dates as the file system model writes them, in the
    // system's locale, or in ours where that is wider.
    const QDateTime date(QDate(2026, 12, 22), QTime(23, 59, 59));
    int size = 0, when = 0;
    for (const QLocale& l : {QLocale(), QLocale::system()}) {
      size = std::max(size, fm.horizontalAdvance(l.formattedDataSize(999'900'000)));
      when = std::max(when, fm.horizontalAdvance(l.toString(date, QLocale::ShortFormat)));
    }
    const int contents[] = {
        icon + fm.horizontalAdvance(QStringLiteral("IMG_20241231_235959_Urlaub_am_Meer_01.jpg")),
        size,
        fm.horizontalAdvance(QStringLiteral("Windows-Metadatei")),
        when,
    };
    for (int column = 0; column < 4 && column < header->count(); ++column) {
      const int width = std::max(header->sectionSizeHint(column), contents[column] + pad);
      header->resizeSection(column, width);
      needed_ += width;
    }
    needed_ += view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view);
    dialog.installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::Show) return false;
    auto* dialog = static_cast<QWidget*>(watched);
    // The view takes only part of what the dialog grows by (the side bar
    // the rest), so a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
      const int missing = needed_ - view_.viewport()->width();
      if (missing <= 0) break;
      dialog->resize(dialog->width() + missing, dialog->height());
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    return false;
  }

 private:
  QTreeView& view_;
  int needed_ = 0;
};

// Qt's dialogs keep their state in the settings of "QtProject" in the user's
// (and the system's) configuration folder: the Open dialog its history, last
// folder, view and column widths, written by every dialog when it goes and
// read back by the next, in this program or in any other Qt program; the
// Color dialog its custom colours. Ours keep nothing between runs and read
// nothing: those settings are pointed at a folder that can be neither read
// nor made (one below /dev/null, which is no folder), so that reading finds
// nothing and writing fails quietly.
void ForgetDialogState() {
  static bool done = false;
  if (done) return;
  done = true;
  const QString nowhere = QStringLiteral("/dev/null/quillet-keeps-no-dialog-state");
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, nowhere);
}

// The folder the Open dialog shows for `folder` (bytes): the folder itself,
// or where Qt cannot name it (a name on the way that is no UTF-8), the
// nearest folder above it that it can, so that the dialog never starts in
// one remembered from elsewhere.
QString StartFolder(const std::string& folder) {
  std::string path = folder;
  while (true) {
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    if (QFile::encodeName(text).toStdString() == path && QFileInfo(text).isDir()) return text;
    const auto slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (slash == std::string::npos || path.size() <= 1) return QDir::rootPath();
    path.resize(slash == 0 ? 1 : slash);
  }
}

}  // namespace

std::optional<rt::OpenResult> QtDialogHost::ShowOpen(const rt::OpenRequest& request) {
  EnsureGermanTranslations();
  ForgetDialogState();
  // Qt's own dialog: the filter combo must show the descriptions exactly as
  // given, and the matching is done here rather than by the platform.
  auto* filter = new PatternFilter;
  FolderIconProvider icons;
  OpenDialog dialog(parent_, QString::fromStdString(request.title), filter, &icons);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode((request.flags & rt::cdlOFNFileMustExist) ? QFileDialog::ExistingFile
                                                               : QFileDialog::AnyFile);
  dialog.setDirectory(StartFolder(request.folder));

  // Qt reads patterns out of a name filter's brackets and tidies its spaces.
  // Every entry is therefore given as a pattern-free "match all" filter, and
  // the combo's texts are then replaced by the descriptions as they stand.
  QStringList placeholders;
  for (std::size_t i = 0; i < request.filters.size(); ++i)
    placeholders << QStringLiteral("%1 (*)").arg(i + 1);
  auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (!placeholders.isEmpty() && combo) {
    dialog.setNameFilters(placeholders);
    for (int i = 0; i < combo->count() && i < static_cast<int>(request.filters.size()); ++i)
      combo->setItemText(
          i, QString::fromStdString(request.filters[static_cast<std::size_t>(i)].description));
    const auto apply = [filter, &request](int index) {
      if (index >= 0 && index < static_cast<int>(request.filters.size()))
        filter->SetPatterns(request.filters[static_cast<std::size_t>(index)].pattern);
    };
    QObject::connect(combo, &QComboBox::currentIndexChanged, filter, apply);
    int first = request.filterIndex - 1;
    if (first < 0 || first >= static_cast<int>(placeholders.size())) first = 0;
    dialog.selectNameFilter(placeholders.at(first));
    apply(combo->currentIndex());
  }
  if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView")))
    new ColumnSizer(dialog, *view);

  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  rt::OpenResult result;
  if (!dialog.ChosenBytes().empty()) {
    result.fileName = dialog.ChosenBytes();
  } else {
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return std::nullopt;
    result.fileName = QDir::toNativeSeparators(chosen.front()).toStdString();
  }
  result.filterIndex = combo ? combo->currentIndex() + 1 : request.filterIndex;
  return result;
}

std::optional<rt::Color> QtDialogHost::ShowColor(rt::Color start, std::int32_t /*flags*/) {
  EnsureGermanTranslations();
  ForgetDialogState();
  // Qt's dialog always starts on the given colour and always shows the custom
  // colours, which it keeps for the whole process.
  QColorDialog dialog(parent_);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setCurrentColor(PlainToQColor(start));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QColor chosen = dialog.selectedColor();
  return FromQColor(chosen);
}

void EnsureGermanTranslations() {
  static bool loaded = false;
  QCoreApplication* app = QCoreApplication::instance();
  if (loaded || !app) return;
  loaded = true;
  auto* translator = new QTranslator(app);
  if (translator->load(QStringLiteral("qtbase_de"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

}  // namespace desktop

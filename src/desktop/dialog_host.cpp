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
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTranslator>
#include <QTreeView>

#include "desktop/colors.h"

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
class PatternFilter final : public QSortFilterProxyModel {
 public:
  PatternFilter() {
    byName_.setNumericMode(true);
    byName_.setCaseSensitivity(Qt::CaseInsensitive);
  }

  void sort(int column, Qt::SortOrder order) override {
    if (column == kTypeColumn) return QSortFilterProxyModel::sort(column, order);
    if (sortColumn() != -1) QSortFilterProxyModel::sort(-1, order);
    if (sourceModel()) sourceModel()->sort(column, order);
  }

  void SetPatterns(const std::string& patterns) {
    patterns_ = patterns;
    invalidateFilter();
  }

  // A file's icon and type, looked up when its row is first shown.
  QVariant data(const QModelIndex& index, int role) const override {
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
  using Look = std::pair<QIcon, QString>;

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
  QFileIconProvider types_;
  mutable QHash<QString, Look> looks_;
  QCollator byName_;
};

// The Open dialog. A typed name with "*" or "?" in it is no file but a
// pattern: the list shows what it matches (in the typed folder, if one is
// given) instead of the dialog closing on a file that does not exist.
class OpenDialog final : public QFileDialog {
 public:
  // `icons` must outlive the dialog, whose model's reader thread uses it.
  OpenDialog(QWidget* parent, const QString& title, PatternFilter* filter,
             FolderIconProvider* icons)
      : QFileDialog(parent, title), filter_(filter) {
    setOption(QFileDialog::DontUseNativeDialog);
    if (!qEnvironmentVariableIsSet("X_NOICONS")) setIconProvider(icons);
    filter_->setParent(this);
    setProxyModel(filter_);
    if (auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      if (QCompleter* completer = box->completer())
        if (auto* popup = qobject_cast<QListView*>(completer->popup()))
          if (!qEnvironmentVariableIsSet("X_NOUNIFORM")) popup->setUniformItemSizes(true);
  }

  void accept() override {
    auto* box = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = box ? box->text().trimmed() : QString();
    if (!typed.contains(QLatin1Char('*')) && !typed.contains(QLatin1Char('?'))) {
      QFileDialog::accept();
      return;
    }
    const int slash = typed.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) setDirectory(directory().absoluteFilePath(typed.left(slash + 1)));
    filter_->SetPatterns(typed.mid(slash + 1).toStdString());
    box->clear();
  }

 private:
  PatternFilter* filter_;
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
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  rt::OpenResult result;
  result.fileName = QDir::toNativeSeparators(chosen.front()).toStdString();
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

void InstallGermanTranslations(QApplication& /*app*/) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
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

#include "desktop/open_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <unistd.h>

#include "desktop/folder_model.h"

namespace desktop {

namespace {

// Qt's own texts of its file dialog, in Qt's own translations, so that the
// dialog reads as the one a user of Qt programs knows.
QString QtText(const char* text, const char* context = "QFileDialog",
               const char* disambiguation = nullptr) {
  return QCoreApplication::translate(context, text, disambiguation);
}

// The places beside the list: as tall as its items, as wide as the widest.
class SideBar final : public QListView {
 public:
  using QListView::QListView;
  QSize sizeHint() const override {
    if (!model() || model()->rowCount() == 0) return QListView::sizeHint();
    return sizeHintForIndex(model()->index(0, 0)) + QSize(2 * frameWidth(), 2 * frameWidth());
  }
};

// The views' size, which the dialog takes when it first shows: as wide as
// two lists or four headings, and as high as thirty rows of ten pixels
// (the folder's rows, however many, leave it as it is).
constexpr int kViewHeight = 10 * 30;
class FileListView final : public QListView {
 public:
  QSize sizeHint() const override { return {QListView::sizeHint().width() * 2, kViewHeight}; }
};
class FileTreeView final : public QTreeView {
 public:
  QSize sizeHint() const override { return {header()->sizeHint().width() * 4, kViewHeight}; }
};

constexpr int kPlaceUrl = Qt::UserRole + 1;

}  // namespace

// Completes the last part of what is typed (after the last "/") among the
// names of the folder it lies in, and puts the folder part back in front.
class PathCompleter final : public QCompleter {
 public:
  using QCompleter::QCompleter;
  QStringList splitPath(const QString& path) const override {
    return {path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)};
  }
  QString pathFromIndex(const QModelIndex& index) const override {
    const auto* box = qobject_cast<const QLineEdit*>(widget());
    const QString text = box ? box->text() : QString();
    return text.left(text.lastIndexOf(QLatin1Char('/')) + 1) + index.data().toString();
  }
};

OpenDialog::OpenDialog(QWidget* parent, const QString& title,
                       const std::vector<rt::FilterPair>& filters, int filterIndex, bool mustExist)
    : QDialog(parent), filters_(filters), mustExist_(mustExist) {
  model_ = new FolderModel(this);
  names_ = new CompletionNames(*model_, this);
  model_->OnRenameRefused([this](const QString& why) {
    // Told once the editor has closed, not from inside the view's commit.
    QTimer::singleShot(0, this, [this, why] { QMessageBox::warning(this, windowTitle(), why); });
  });
  Build(title);
  for (const rt::FilterPair& filter : filters_)
    types_->addItem(QString::fromStdString(filter.description));
  int first = filterIndex - 1;
  if (first < 0 || first >= types_->count()) first = 0;
  if (types_->count() > 0) types_->setCurrentIndex(first);
  ApplyFilter(types_->currentIndex());
  connect(types_, &QComboBox::currentIndexChanged, this, [this](int i) { ApplyFilter(i); });
}

OpenDialog::~OpenDialog() = default;

void OpenDialog::Build(const QString& title) {
  setWindowTitle(title);
  setSizeGripEnabled(true);
  QStyle* s = style();
  auto* grid = new QGridLayout(this);

  // The folder box and its buttons.
  auto* lookInLabel = new QLabel(QtText("Look in:"), this);
  lookIn_ = new QComboBox(this);
  lookIn_->setObjectName(QStringLiteral("lookInCombo"));
  QSizePolicy wide(QSizePolicy::Ignored, QSizePolicy::Fixed);
  wide.setHorizontalStretch(1);
  lookIn_->setSizePolicy(wide);
  lookIn_->setMinimumSize(50, 0);
  lookIn_->setInsertPolicy(QComboBox::NoInsert);
  lookIn_->setFocusPolicy(Qt::StrongFocus);
  lookInLabel->setBuddy(lookIn_);
  const auto tool = [&](const char* name, QStyle::StandardPixmap icon, const char* tip) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setIcon(s->standardIcon(icon, nullptr, this));
    button->setToolTip(QtText(tip));
    button->setAccessibleName(QtText(tip));
    button->setAutoRaise(true);
    return button;
  };
  backButton_ = tool("backButton", QStyle::SP_ArrowBack, "Back");
  forwardButton_ = tool("forwardButton", QStyle::SP_ArrowForward, "Forward");
  parentButton_ = tool("toParentButton", QStyle::SP_FileDialogToParent, "Parent Directory");
  QToolButton* newFolderButton =
      tool("newFolderButton", QStyle::SP_FileDialogNewFolder, "Create New Folder");
  listButton_ = tool("listModeButton", QStyle::SP_FileDialogListView, "List View");
  detailButton_ = tool("detailModeButton", QStyle::SP_FileDialogDetailedView, "Detail View");
  backButton_->setShortcut(Qt::ALT | Qt::Key_Left);
  forwardButton_->setShortcut(Qt::ALT | Qt::Key_Right);
  parentButton_->setShortcut(Qt::ALT | Qt::Key_Up);
  auto* top = new QHBoxLayout;
  // Square, as high as the name box.
  top->addWidget(lookIn_);
  for (QToolButton* button :
       {backButton_, forwardButton_, parentButton_, newFolderButton, listButton_, detailButton_})
    top->addWidget(button);
  square_ = {backButton_,     forwardButton_, parentButton_,
             newFolderButton, listButton_,    detailButton_};
  grid->addWidget(lookInLabel, 0, 0);
  grid->addLayout(top, 0, 1, 1, 2);

  // The places and the folder's list, in detail and in list view.
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("splitter"));
  splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  sidebar_ = new SideBar(splitter);
  sidebar_->setObjectName(QStringLiteral("sidebar"));
  sidebar_->setUniformItemSizes(true);
  sidebar_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  places_ = new QStandardItemModel(this);
  QFileIconProvider icons;
  auto* computer = new QStandardItem(icons.icon(QAbstractFileIconProvider::Computer),
                                     QtText("Computer", "QFileSystemModel"));
  computer->setData(QUrl(QStringLiteral("file:")), kPlaceUrl);
  const QString home = QDir::homePath();
  auto* homeItem =
      new QStandardItem(icons.icon(QAbstractFileIconProvider::Folder),
                        QFileInfo(home).fileName().isEmpty() ? home : QFileInfo(home).fileName());
  homeItem->setData(QUrl::fromLocalFile(home), kPlaceUrl);
  homeItem->setToolTip(home);
  for (QStandardItem* item : {computer, homeItem}) {
    item->setEditable(false);
    places_->appendRow(item);
  }
  sidebar_->setModel(places_);
  splitter->addWidget(sidebar_);
  auto* frame = new QFrame(splitter);
  frame->setObjectName(QStringLiteral("frame"));
  frame->setFrameShape(QFrame::NoFrame);
  auto* frameBox = new QVBoxLayout(frame);
  frameBox->setSpacing(0);
  frameBox->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(frame);
  pages_->setObjectName(QStringLiteral("stackedWidget"));
  const auto page = [&](QAbstractItemView* view) {
    auto* widget = new QWidget;
    auto* box = new QVBoxLayout(widget);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    view->setParent(widget);
    box->addWidget(view);
    pages_->addWidget(widget);
  };
  list_ = new FileListView;
  list_->setObjectName(QStringLiteral("listView"));
  list_->setWrapping(true);
  list_->setFlow(QListView::TopToBottom);
  list_->setResizeMode(QListView::Adjust);
  // Each column as wide as its names, laid out a part at a time so that a
  // big folder does not hold up the switch to this view.
  list_->setLayoutMode(QListView::Batched);
  list_->setTextElideMode(Qt::ElideMiddle);
  list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  page(list_);
  tree_ = new FileTreeView;
  tree_->setObjectName(QStringLiteral("treeView"));
  tree_->setRootIsDecorated(false);
  tree_->setItemsExpandable(false);
  tree_->setUniformRowHeights(true);
  tree_->setTextElideMode(Qt::ElideMiddle);
  tree_->setEditTriggers(QAbstractItemView::EditKeyPressed);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setModel(model_);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSortIndicator(FolderModel::kName, Qt::AscendingOrder);
  tree_->setSortingEnabled(true);
  page(tree_);
  frameBox->addWidget(pages_);
  splitter->addWidget(frame);
  splitter->setStretchFactor(1, QSizePolicy::Expanding);
  grid->addWidget(splitter, 1, 0, 1, 3);

  // The name box, the type box and the buttons.
  auto* nameLabel = new QLabel(QtText("File &name:"), this);
  nameLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  box_ = new QLineEdit(this);
  box_->setObjectName(QStringLiteral("fileNameEdit"));
  QSizePolicy stretch(QSizePolicy::Expanding, QSizePolicy::Fixed);
  stretch.setHorizontalStretch(1);
  box_->setSizePolicy(stretch);
  box_->setInputMethodHints(Qt::ImhNoPredictiveText);
  const int side = box_->sizeHint().height();
  for (QToolButton* button : square_) button->setFixedSize(side, side);
  nameLabel->setBuddy(box_);
  completer_ = new PathCompleter(names_, this);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  completer_->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
  // One line of the same font each, so that a list of thousands of names
  // is laid out without measuring each.
  if (auto* popup = qobject_cast<QListView*>(completer_->popup())) popup->setUniformItemSizes(true);
  box_->setCompleter(completer_);
  auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
  buttons->setObjectName(QStringLiteral("buttonBox"));
  open_ = buttons->addButton(QDialogButtonBox::Open);
  buttons->addButton(QDialogButtonBox::Cancel);
  open_->setDefault(true);
  auto* typeLabel = new QLabel(QtText("Files of type:"), this);
  typeLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  types_ = new QComboBox(this);
  types_->setObjectName(QStringLiteral("fileTypeCombo"));
  types_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  typeLabel->setBuddy(types_);
  grid->addWidget(nameLabel, 2, 0);
  grid->addWidget(box_, 2, 1);
  grid->addWidget(buttons, 2, 2, 2, 1);
  grid->addWidget(typeLabel, 3, 0);
  grid->addWidget(types_, 3, 1);

  setTabOrder(lookIn_, backButton_);
  setTabOrder(backButton_, forwardButton_);
  setTabOrder(forwardButton_, parentButton_);
  setTabOrder(parentButton_, newFolderButton);
  setTabOrder(newFolderButton, listButton_);
  setTabOrder(listButton_, detailButton_);
  setTabOrder(detailButton_, sidebar_);
  setTabOrder(sidebar_, list_);
  setTabOrder(list_, tree_);
  setTabOrder(tree_, box_);
  setTabOrder(box_, types_);
  setTabOrder(types_, buttons);
  pages_->setCurrentWidget(tree_->parentWidget());
  detailButton_->setDown(true);

  connect(buttons, &QDialogButtonBox::accepted, this, &OpenDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(backButton_, &QToolButton::clicked, this, [this] { Back(); });
  connect(forwardButton_, &QToolButton::clicked, this, [this] { Forward(); });
  connect(parentButton_, &QToolButton::clicked, this, [this] { Up(); });
  connect(newFolderButton, &QToolButton::clicked, this, [this] { NewFolder(); });
  connect(listButton_, &QToolButton::clicked, this, [this] { setViewMode(List); });
  connect(detailButton_, &QToolButton::clicked, this, [this] { setViewMode(Detail); });
  connect(lookIn_, &QComboBox::activated, this, [this](int i) {
    const QString folder = lookIn_->itemData(i).toString();
    if (!folder.isEmpty()) Go(folder, true);
  });
  // A place is gone to as it is pressed, or chosen by the keyboard.
  const auto place = [this](const QModelIndex& index) {
    const QUrl url = index.data(kPlaceUrl).toUrl();
    Go(url.isLocalFile() ? url.toLocalFile() : QDir::rootPath(), true);
  };
  connect(sidebar_, &QListView::pressed, this, place);
  connect(sidebar_, &QListView::activated, this, place);
  connect(tree_, &QTreeView::activated, this, &OpenDialog::Activated);
  connect(list_, &QListView::activated, this, &OpenDialog::Activated);
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &OpenDialog::SelectionChanged);
  connect(box_, &QLineEdit::textChanged, this, &OpenDialog::TextChanged);
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(tree_), static_cast<QAbstractItemView*>(list_)}) {
    view->installEventFilter(this);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& at) { ShowMenu(view, at); });
  }
  box_->setFocus();
  UpdateButtons();
}

void OpenDialog::setViewMode(ViewMode mode) {
  mode_ = mode;
  if (mode == List && list_->model() != model_) {
    // The list view gets the rows when it is first shown, with the
    // selection of the detail view.
    list_->setModel(model_);
    QItemSelectionModel* own = list_->selectionModel();
    list_->setSelectionModel(tree_->selectionModel());
    delete own;
  }
  QAbstractItemView* view = mode == List ? static_cast<QAbstractItemView*>(list_) : tree_;
  const bool focused = pages_->currentWidget()->isAncestorOf(QApplication::focusWidget());
  pages_->setCurrentWidget(view->parentWidget());
  listButton_->setDown(mode == List);
  detailButton_->setDown(mode == Detail);
  if (focused) view->setFocus();
}

void OpenDialog::setDirectory(const QString& folder) {
  Go(folder, true);
}

QDir OpenDialog::directory() const {
  return QDir(model_->Folder());
}

QStringList OpenDialog::history() const {
  QStringList shown;
  for (const QString& folder : history_)
    if (!shown.contains(folder)) shown << folder;
  shown.removeAll(model_->Folder());
  shown << model_->Folder();
  return shown;
}

QList<QUrl> OpenDialog::sidebarUrls() const {
  QList<QUrl> urls;
  for (int row = 0; row < places_->rowCount(); ++row)
    urls << places_->index(row, 0).data(kPlaceUrl).toUrl();
  return urls;
}

void OpenDialog::selectFile(const QString& name) {
  box_->setText(name);
}

int OpenDialog::FilterIndex() const {
  return types_->currentIndex() + 1;
}

QStringList OpenDialog::selectedFiles() const {
  if (!chosen_.empty()) return {QFile::decodeName(QByteArray::fromStdString(chosen_))};
  if (!box_->text().isEmpty()) return {Absolute(box_->text())};
  const int row = SelectedRow();
  if (row >= 0)
    return {QFile::decodeName(
        QByteArray::fromStdString(model_->FolderBytes() + model_->Entry(row).name))};
  return {model_->Folder()};
}

QString OpenDialog::Absolute(const QString& text) const {
  QString path = text;
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
    path = QDir::homePath() + path.mid(1);
  return QDir::cleanPath(QDir(model_->Folder()).absoluteFilePath(path));
}

bool OpenDialog::Go(const QString& folder, bool remember) {
  const QString clean = QDir::cleanPath(QDir(model_->Folder()).absoluteFilePath(folder));
  if (!QFileInfo(clean).isDir()) return false;
  if (remember && (at_ < 0 || history_[at_] != clean)) {
    while (history_.size() > at_ + 1) history_.removeLast();
    history_ << clean;
    at_ = static_cast<int>(history_.size()) - 1;
  }
  model_->SetFolder(clean);
  tree_->scrollToTop();
  list_->scrollToTop();

  // The folder box: the folder and each folder above it.
  lookIn_->clear();
  QFileIconProvider icons;
  const QIcon icon = icons.icon(QAbstractFileIconProvider::Folder);
  for (QDir up(clean);;) {
    lookIn_->addItem(icon, QDir::toNativeSeparators(up.absolutePath()), up.absolutePath());
    if (up.isRoot() || !up.cdUp()) break;
  }
  lookIn_->setCurrentIndex(0);
  // The place of the folder, where it is one.
  sidebar_->clearSelection();
  for (int row = 0; row < places_->rowCount(); ++row) {
    const QUrl url = places_->index(row, 0).data(kPlaceUrl).toUrl();
    if (url.isLocalFile() && QDir::cleanPath(url.toLocalFile()) == clean)
      sidebar_->setCurrentIndex(places_->index(row, 0));
  }
  TextChanged(box_->text());
  UpdateButtons();
  return true;
}

// A folder of the history that is gone is passed over.
void OpenDialog::Back() {
  for (int to = at_ - 1; to >= 0; --to)
    if (Go(history_[to], false)) {
      at_ = to;
      break;
    }
  UpdateButtons();
}

void OpenDialog::Forward() {
  for (int to = at_ + 1; to < history_.size(); ++to)
    if (Go(history_[to], false)) {
      at_ = to;
      break;
    }
  UpdateButtons();
}

void OpenDialog::Up() {
  QDir up(model_->Folder());
  if (up.isRoot() || !up.cdUp()) return;
  Go(up.absolutePath(), true);
}

void OpenDialog::NewFolder() {
  const int row = model_->MakeFolder(QtText("New Folder"));
  if (row < 0) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("Im Ordner „%1“ kann kein neuer Ordner angelegt werden.")
                             .arg(model_->Folder()));
    return;
  }
  // Selected and open for its name, as in a file manager.
  QAbstractItemView* view = mode_ == List ? static_cast<QAbstractItemView*>(list_) : tree_;
  const QModelIndex index = model_->index(row, FolderModel::kName);
  view->setFocus();
  view->setCurrentIndex(index);
  view->scrollTo(index);
  view->edit(index);
}

// The views' menu, as in Qt's dialog: rename or delete the entry under the
// pointer, show the hidden names, make a new folder.
void OpenDialog::ShowMenu(QAbstractItemView* view, const QPoint& at) {
  const QModelIndex index = view->indexAt(at).siblingAtColumn(FolderModel::kName);
  QMenu menu(view);
  QAction* rename = menu.addAction(QtText("&Rename"));
  QAction* remove = menu.addAction(QtText("&Delete"));
  rename->setEnabled(index.isValid());
  remove->setEnabled(index.isValid());
  menu.addSeparator();
  QAction* hidden = menu.addAction(QtText("Show &hidden files"));
  hidden->setCheckable(true);
  hidden->setChecked(model_->HiddenShown());
  menu.addSeparator();
  QAction* folder = menu.addAction(QtText("&New Folder"));
  QAction* chosen = menu.exec(view->viewport()->mapToGlobal(at));
  if (chosen == rename) {
    view->setCurrentIndex(index);
    view->edit(index);
  } else if (chosen == remove) {
    Delete(index.row());
  } else if (chosen == hidden) {
    model_->SetHiddenShown(hidden->isChecked());
  } else if (chosen == folder) {
    NewFolder();
  }
}

// Deletes an entry once the user has said yes (and yes again for a file
// that is write-protected); a folder only where it is empty.
void OpenDialog::Delete(int row) {
  // The folder may change while the questions are open: the entry is found
  // again by its name afterwards.
  const FolderEntry entry = model_->Entry(row);
  const QString name = model_->ShownName(row);
  const std::string path = model_->FolderBytes() + entry.name;
  const auto ask = [this](const QString& question) {
    return QMessageBox::warning(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
  };
  if (!ask(QtText("Are you sure you want to delete '%1'?").arg(name))) return;
  if (!entry.folder && ::access(path.c_str(), W_OK) != 0 &&
      !ask(QtText("'%1' is write protected.\nDo you want to delete it anyway?").arg(name)))
    return;
  const int now = model_->RowOf(entry.name);
  if (now >= 0 && !model_->Remove(now))
    QMessageBox::warning(this, windowTitle(),
                         entry.folder
                             ? QtText("Could not delete directory.")
                             : QStringLiteral("„%1“ kann nicht gelöscht werden.").arg(name));
}

void OpenDialog::ApplyFilter(int index) {
  if (index < 0 || index >= static_cast<int>(filters_.size())) return;
  model_->SetPatterns(filters_[static_cast<std::size_t>(index)].pattern);
  UpdateButtons();
}

int OpenDialog::SelectedRow() const {
  const QModelIndexList rows = tree_->selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.front().row() : -1;
}

void OpenDialog::Choose(int row) {
  chosen_ = model_->FolderBytes() + model_->Entry(row).name;
  QDialog::accept();
}

void OpenDialog::Activated(const QModelIndex& index) {
  if (!index.isValid()) return;
  const FolderEntry& entry = model_->Entry(index.row());
  if (entry.folder) {
    Go(model_->ShownName(index.row()), true);
    return;
  }
  Choose(index.row());
}

// The name of a file selected goes into the name box (unless the user is
// typing there); a folder selected leaves it as it is.
void OpenDialog::SelectionChanged() {
  const int row = SelectedRow();
  if (row >= 0 && !model_->Entry(row).folder && !box_->hasFocus() && box_->isVisible())
    box_->setText(model_->ShownName(row));
  UpdateButtons();
}

// As the user types: the completion lists the names of the folder typed
// into, and a name of the shown folder typed whole is selected in the list.
void OpenDialog::TextChanged(const QString& text) {
  const int slash = static_cast<int>(text.lastIndexOf(QLatin1Char('/')));
  if (slash < 0) {
    names_->UseShownFolder();
  } else {
    const QString folder = Absolute(text.left(slash + 1));
    if (folder == model_->Folder())
      names_->UseShownFolder();
    else if (QFileInfo(folder).isDir())
      names_->UseFolder(folder);
  }
  if (box_->hasFocus() && slash < 0 && !text.isEmpty()) {
    int row = model_->RowOf(text.toStdString());
    if (row < 0) {
      const std::vector<int> shownAs = model_->RowsShownAs(text);
      if (shownAs.size() == 1) row = shownAs.front();
    }
    if (row >= 0)
      tree_->selectionModel()->select(
          model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
      tree_->selectionModel()->clearSelection();
  }
  UpdateButtons();
}

void OpenDialog::UpdateButtons() {
  open_->setEnabled(!box_->text().isEmpty() || SelectedRow() >= 0);
  backButton_->setEnabled(at_ > 0);
  forwardButton_->setEnabled(at_ + 1 < history_.size());
  parentButton_->setEnabled(!QDir(model_->Folder()).isRoot());
}

void OpenDialog::accept() {
  const QString text = box_->text();
  const int selected = SelectedRow();
  if (text.isEmpty()) {
    if (selected >= 0) Activated(model_->index(selected, 0));
    return;
  }
  // A name with "*" or "?" is no file but a pattern: the list shows what it
  // matches (in the typed folder, if one is given).
  const QString typed = text.trimmed();
  if (typed.contains(QLatin1Char('*')) || typed.contains(QLatin1Char('?'))) {
    const int slash = static_cast<int>(typed.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0) Go(typed.left(slash + 1), true);
    model_->SetPatterns(typed.mid(slash + 1).toStdString());
    box_->clear();
    return;
  }
  // The selected file, by its bytes, where the box shows its name.
  if (selected >= 0 && !model_->Entry(selected).folder && model_->ShownName(selected) == text)
    return Choose(selected);
  const QString path = Absolute(text);
  const QFileInfo info(path);
  if (info.isDir()) {
    Go(path, true);
    box_->clear();
    return;
  }
  if (!info.exists()) {
    // A file of the shown folder whose name is no UTF-8, typed as shown.
    if (QDir::cleanPath(info.absolutePath()) == model_->Folder()) {
      const std::vector<int> shownAs = model_->RowsShownAs(info.fileName());
      if (shownAs.size() == 1) return Choose(shownAs.front());
    }
    if (mustExist_) {
      QMessageBox::warning(
          this, windowTitle(),
          QtText("%1\nFile not found.\nPlease verify the correct file name was given.")
              .arg(info.fileName()));
      return;
    }
  }
  chosen_ = QDir::toNativeSeparators(path).toStdString();
  QDialog::accept();
}

bool OpenDialog::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && (watched == tree_ || watched == list_)) {
    // (A name being edited has the keys itself.)
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Backspace) {
      Up();
      return true;
    }
    if (key == Qt::Key_Back) {
      Back();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace desktop

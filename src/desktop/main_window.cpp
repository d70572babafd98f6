#include "desktop/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStyleOptionFocusRect>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <utility>

#include "desktop/local_files.h"
#include "runtime/errors.h"

namespace desktop {

namespace {

QRect Geometry(const rt::Control& c) {
  return QRect(qRound(c.Left), qRound(c.Top), qRound(c.Width), qRound(c.Height));
}

QFont ToQFont(const rt::Font& f, const QFont& base) {
  if (f.name.empty()) return base;
  QFont font = base;
  // The named font where installed, else the default family. A name that
  // is not installed is left out, not given to the font database, which
  // would look it up among its aliases and may find another file of the
  // default family than the default font's.
  QStringList families = base.families();
  const QString name = QString::fromStdString(f.name);
  if (QFontDatabase::families().contains(name, Qt::CaseInsensitive)) families.prepend(name);
  font.setFamilies(families);
  font.setPointSizeF(f.size > 0 ? f.size : base.pointSizeF());
  font.setBold(f.bold);
  return font;
}

// Menu separators as a clearly visible etched line with room around it, as
// desktop menus show them, whatever the widget style draws by default.
class MenuStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    if (type == CT_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      if (item && item->menuItemType == QStyleOptionMenuItem::Separator)
        return QSize(size.width(), 9);
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      if (item && item->menuItemType == QStyleOptionMenuItem::Separator) {
        const QRect r = option->rect;
        const int y = r.top() + r.height() / 2;
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->drawLine(r.left() + 2, y - 1, r.right() - 2, y - 1);
        painter->setPen(option->palette.color(QPalette::Light));
        painter->drawLine(r.left() + 2, y, r.right() - 2, y);
        return;
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
};

// The undo keys: Ctrl+Z takes back, Ctrl+Y and Ctrl+Shift+Z redo.
const QKeyCombination kUndoKey(Qt::ControlModifier, Qt::Key_Z);
const QKeyCombination kRedoKeys[] = {
    QKeyCombination(Qt::ControlModifier, Qt::Key_Y),
    QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)};

// 0 for no undo key, 1 for Ctrl+Z, 2 for a redo key.
int UndoKeyOf(const QKeyEvent& e) {
  const QKeyCombination pressed(e.modifiers() & ~Qt::KeypadModifier, Qt::Key(e.key()));
  if (pressed == kUndoKey) return 1;
  for (const QKeyCombination& redo : kRedoKeys)
    if (pressed == redo) return 2;
  return 0;
}

// The drop action to take: a copy, or a link where the source offers no
// copy, never a move (the file manager would then delete the file).
std::optional<Qt::DropAction> DropActionFor(const QDropEvent& e) {
  if (e.possibleActions() & Qt::CopyAction) return Qt::CopyAction;
  if (e.possibleActions() & Qt::LinkAction) return Qt::LinkAction;
  return std::nullopt;
}

}  // namespace

// Failures of handlers: a cancelled dialog ends its command quietly, every
// other failure is shown in a message box once the handler has ended.
class MainWindow::Sink final : public rt::EventSink {
 public:
  explicit Sink(MainWindow& window) : window_(window) {}
  void HandlerFailed(const std::exception& error) override {
    if (dynamic_cast<const rt::CancelError*>(&error)) return;
    window_.ShowFailure(QString::fromUtf8(error.what()));
  }

 private:
  MainWindow& window_;
};

MainWindow::MainWindow(window::frmQuillet& form, QWidget* parent)
    : QMainWindow(parent), form_(form), sink_(std::make_unique<Sink>(*this)), dialogHost_(this) {
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QString::fromStdString(form_.Caption));

  rt::Platform& platform = form_.Platform();
  previousSink_ = std::exchange(platform.eventSink, sink_.get());
  previousHost_ = std::exchange(platform.dialogHost, &dialogHost_);

  BuildMenu();
  BuildControls();
  BuildKeys();
  setAcceptDrops(true);

  // The client area below the menu bar, placed on the screen as laid out.
  const int menuHeight = menuBar()->sizeHint().height();
  const QSize client(qRound(form_.ClientWidth), qRound(form_.ClientHeight));
  // A top-level window's geometry excludes the window manager's frame, so
  // this puts the client area itself where the layout says.
  setGeometry(qRound(form_.ScreenLeft), std::max(0, qRound(form_.ScreenTop) - menuHeight),
              client.width(), client.height() + menuHeight);

  form_.Load();
  SyncAll();

  timer_.Start();
}

MainWindow::~MainWindow() {
  // The widgets outlive this body (QWidget's destructor deletes them), and
  // focus moves while they go: nothing may reach the members by then.
  disconnect(qApp, nullptr, this, nullptr);
  client_->removeEventFilter(this);
  for (auto& [box, edit] : textBoxes_) edit->removeEventFilter(this);
  form_.Platform().eventSink = previousSink_;
  form_.Platform().dialogHost = previousHost_;
}

void MainWindow::BuildMenu() {
  for (rt::Menu* top : form_.MenuBar) {
    QMenu* menu = menuBar()->addMenu(QString::fromStdString(top->Caption));
    // Separators stay visible even at the menu's ends.
    menu->setSeparatorsCollapsible(false);
    auto* style = new MenuStyle();
    style->setParent(menu);
    menu->setStyle(style);
    for (rt::Menu* item : top->Items) {
      if (item->Caption == "-") {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(QString::fromStdString(item->Caption));
      connect(action, &QAction::triggered, this, [this, item] {
        item->Click();
        SyncAll();
      });
    }
    if (top == &form_.mnuBearb) fileMenu_ = menu;
  }
}

void MainWindow::BuildControls() {
  client_ = new QWidget(this);
  setCentralWidget(client_);
  client_->setAutoFillBackground(true);

  auto after = [this] { SyncAll(); };
  auto containerOf = [this](const rt::Control& c) -> QWidget* {
    if (c.Container == &form_.PicFrame) return boxes_[1];
    if (c.Container == &form_.Picture2) return boxes_[0];
    return client_;
  };

  // The two frames first, so that their children have a parent widget.
  boxes_.push_back(new PictureBoxWidget(form_.Picture2, client_));
  boxes_.push_back(new PictureBoxWidget(form_.PicFrame, client_));
  canvas_ = new PictureBoxWidget(form_.Picture1, containerOf(form_.Picture1));
  boxes_.push_back(canvas_);

  const rt::Platform& platform = form_.Platform();
  zoomView_ = new ZoomViewWidget(form_.Image1, platform.screen, after, containerOf(form_.Image1));
  marker_ = new ShapeWidget(form_.shpArea, platform.palette, containerOf(form_.shpArea));

  for (rt::CommandButton* b : form_.Command1.Elements()) {
    auto* button = new ToolButtonWidget(QString::fromStdString(b->Caption), client_);
    button->setGeometry(Geometry(*b));
    button->setAutoDefault(false);
    const short index = b->Index;
    connect(button, &QPushButton::clicked, this, [this, index] {
      form_.Command1.RaiseClick(index);
      SyncAll();
    });
    if (buttons_.size() <= static_cast<std::size_t>(index)) buttons_.resize(index + 1);
    buttons_[index] = button;
  }

  for (rt::TextBox* box : {&form_.Text1, &form_.Text2, &form_.Text3, &form_.Text4}) {
    auto* edit = new QLineEdit(client_);
    edit->setGeometry(Geometry(*box));
    edit->setText(QString::fromStdString(box->Text));
    const std::size_t shown = shownTexts_.size();
    shownTexts_.push_back({box, edit, box->Text});
    // What the user types is the control's text, and what the widget shows.
    connect(edit, &QLineEdit::textEdited, this, [this, box, shown](const QString& text) {
      box->Text = text.toStdString();
      shownTexts_[shown].text = box->Text;
    });
    edit->installEventFilter(this);
    textBoxes_[box] = edit;
  }

  for (rt::Label* label :
       {&form_.Label1, &form_.Label2, &form_.Label3, &form_.Label4, &form_.Label5}) {
    auto* w = new LabelWidget(*label, platform.palette, after, client_);
    w->setFont(ToQFont(label->font, font()));
    labels_[label] = w;
  }

  fileList_ = new FileListWidget(form_.File1, after, client_);

  // Keyboard focus in the order of the tab indexes; labels, the disabled
  // canvas and the zoom view take none.
  std::vector<std::pair<int, QWidget*>> focusable;
  for (auto& [box, edit] : textBoxes_) focusable.emplace_back(box->TabIndex, edit);
  for (rt::CommandButton* b : form_.Command1.Elements())
    focusable.emplace_back(b->TabIndex, buttons_[b->Index]);
  focusable.emplace_back(form_.File1.TabIndex, fileList_);
  focusable.emplace_back(form_.Picture2.TabIndex, boxes_[0]);
  focusable.emplace_back(form_.PicFrame.TabIndex, boxes_[1]);
  std::sort(focusable.begin(), focusable.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  boxes_[0]->setFocusPolicy(Qt::TabFocus);
  boxes_[1]->setFocusPolicy(Qt::TabFocus);
  for (std::size_t i = 1; i < focusable.size(); ++i)
    setTabOrder(focusable[i - 1].second, focusable[i].second);

  // The frames and the list show the focus by a frame drawn round them on
  // the client area, so that no pixel of the zoom view or the canvas
  // changes; the other controls show it themselves.
  framed_ = {boxes_[0], boxes_[1], fileList_};
  client_->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    for (QWidget* w : framed_)
      if (w == old || w == now) client_->update(w->geometry().adjusted(-4, -4, 4, 4));
  });
}

void MainWindow::BuildKeys() {
  // No menu item and no shortcut text: the keys work wherever the focus is
  // in the window.
  auto* undo = new QShortcut(QKeySequence(kUndoKey), this);
  connect(undo, &QShortcut::activated, this, [this] { UndoKey(false); });
  for (const QKeyCombination& key : kRedoKeys) {
    auto* redo = new QShortcut(QKeySequence(key), this);
    connect(redo, &QShortcut::activated, this, [this] { UndoKey(true); });
  }
  // The text boxes claim the copy and paste keys for their own text.
  auto* copy = new QShortcut(QKeySequence::Copy, this);
  connect(copy, &QShortcut::activated, this, &MainWindow::CopyKey);
  auto* paste = new QShortcut(QKeySequence::Paste, this);
  connect(paste, &QShortcut::activated, this, &MainWindow::PasteKey);
  // "Datei -> Open" by its key; the menu item shows no shortcut.
  auto* open = new QShortcut(QKeySequence::Open, this);
  connect(open, &QShortcut::activated, this, [this] {
    if (KeysBlocked()) return;
    form_.mnuOpen.Click();
    SyncAll();
  });
}

bool MainWindow::KeysBlocked() const {
  return zoomView_->ButtonsHeld();
}

void MainWindow::UndoKey(bool redo) {
  if (KeysBlocked()) return;
  if (redo)
    form_.Redo();
  else
    form_.Undo();
  SyncAll();
}

bool MainWindow::TextBoxKey(QLineEdit* edit, QEvent* e) {
  if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  const int which = UndoKeyOf(*key);
  if (!which) return false;
  // A text box with edits of its own takes the keys for them; otherwise
  // they go on to the window, for the canvas: the box must then not claim
  // them, as it does for every undo key.
  if (KeysBlocked() || edit->isReadOnly() ||
      !(edit->isUndoAvailable() || edit->isRedoAvailable())) {
    if (e->type() != QEvent::ShortcutOverride) return false;
    e->ignore();
    return true;
  }
  if (e->type() == QEvent::KeyPress) {
    if (which == 1)
      edit->undo();
    else
      edit->redo();
  }
  e->accept();
  return true;
}

std::optional<std::string> MainWindow::DroppedFile(const QMimeData* data) {
  // Drags name files by a URI list only.
  if (!data || !data->hasUrls()) return std::nullopt;
  return OneLocalFile(data);
}

std::optional<std::string> MainWindow::AcceptDrag(QDropEvent* e) {
  const auto action = DropActionFor(*e);
  auto file = action ? DroppedFile(e->mimeData()) : std::nullopt;
  if (!file) {
    e->ignore();
    return std::nullopt;
  }
  e->setDropAction(*action);
  e->accept();
  return file;
}

void MainWindow::Drop(QDropEvent* e) {
  const auto file = AcceptDrag(e);
  if (!file) return;
  const std::string path = *file;
  // Opened once the drop has been answered, so that the program the file
  // came from is not kept waiting for the load.
  QMetaObject::invokeMethod(
      this, [this, path] { OpenDroppedFile(path); }, Qt::QueuedConnection);
}

void MainWindow::OpenDroppedFile(const std::string& path) {
  form_.FileDropped(path);
  SyncAll();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  AcceptDrag(e);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* e) {
  AcceptDrag(e);
}

void MainWindow::dropEvent(QDropEvent* e) {
  Drop(e);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == client_) {
    if (e->type() == QEvent::Paint) PaintFocusFrames();
    return false;
  }
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit) return false;
  switch (e->type()) {
    case QEvent::ContextMenu:
      // The box's own menu is Qt's, in German.
      EnsureGermanTranslations();
      return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
      // Files are dropped on the window, even over a text box; plain text
      // still goes into the box.
      auto* drop = static_cast<QDropEvent*>(e);
      if (!drop->mimeData()->hasUrls()) return false;
      if (e->type() == QEvent::Drop)
        Drop(drop);
      else
        AcceptDrag(drop);
      return true;
    }
    default:
      return TextBoxKey(edit, e);
  }
}

void MainWindow::PaintFocusFrames() {
  QPainter p(client_);
  for (QWidget* w : framed_) {
    if (!w->hasFocus()) continue;
    QStyleOptionFocusRect option;
    option.initFrom(w);
    option.rect = w->geometry().adjusted(-2, -2, 2, 2);
    option.backgroundColor = client_->palette().color(QPalette::Window);
    client_->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, client_);
  }
}

void MainWindow::SyncAll() {
  setWindowTitle(QString::fromStdString(form_.Caption));
  for (PictureBoxWidget* box : boxes_) box->Sync();
  zoomView_->Sync();
  marker_->Sync();
  SyncTextBoxes();
  for (auto& [label, w] : labels_) w->Sync();
  for (rt::CommandButton* b : form_.Command1.Elements()) {
    QPushButton* button = buttons_[b->Index];
    const QString caption = QString::fromStdString(b->Caption);
    if (button->text() != caption) button->setText(caption);
  }
  fileList_->Sync();
}

// Timer1's handler writes only the tool code readout, so a tick renders the
// text boxes and no other widget; a box whose text is the one shown is not
// touched either. A tick that touched none changed no control, and the timer
// then sleeps until the next event.
void MainWindow::TimerTick() {
  form_.Timer1.Tick();
  timer_.Ticked(SyncTextBoxes());
}

bool MainWindow::SyncTextBoxes() {
  bool changed = false;
  for (ShownText& shown : shownTexts_) {
    if (shown.box->Text == shown.text) continue;
    shown.text = shown.box->Text;
    shown.edit->setText(QString::fromStdString(shown.text));
    changed = true;
  }
  return changed;
}

void MainWindow::ShowFailure(const QString& message) {
  lastMessage_ = message;
  // Shown once the failing handler has ended; the window goes on meanwhile.
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        EnsureGermanTranslations();
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillet"), message,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
      },
      Qt::QueuedConnection);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // The controls keep their places; what does not fit is cut off.
  form_.Resize();
  SyncAll();
}

}  // namespace desktop

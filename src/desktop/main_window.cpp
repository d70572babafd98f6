#include "desktop/main_window.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmapCache>
#include <QResizeEvent>
#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>

#include "desktop/canvas_drag.h"
#include "desktop/clipboard.h"
#include "desktop/control_widgets.h"
#include "desktop/drop_target.h"
#include "desktop/focus_frames.h"
#include "desktop/local_files.h"
#include "desktop/menu_style.h"
#include "desktop/stroke_escape.h"
#include "desktop/text_box_widget.h"
#include "desktop/tool_button_widget.h"
#include "desktop/window_keys.h"
#include "runtime/errors.h"

namespace desktop {

namespace {
// What the first frame's controls draw, with room to spare.
constexpr int kFirstFrameCacheKiB = 1024;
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
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (form_.MinButton) flags |= Qt::WindowMinimizeButtonHint;
  if (form_.MaxButton) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(QString::fromStdString(form_.Caption));

  rt::Platform& platform = form_.Platform();
  previousSink_ = std::exchange(platform.eventSink, sink_.get());
  previousHost_ = std::exchange(platform.dialogHost, &dialogHost_);

  BuildMenu();
  BuildControls();
  OrderFocus();
  BuildKeys();

  // The client area below the menu bar, placed on the screen as laid out.
  const int menuHeight = menuBar()->sizeHint().height();
  const QSize client(qRound(form_.ClientWidth), qRound(form_.ClientHeight));
  // The window is never made smaller than its layout, which would cut off
  // controls; larger, the controls keep their places at the top left.
  client_->setMinimumSize(client);
  // A top-level window's geometry excludes the window manager's frame, so
  // this puts the client area itself where the layout says.
  setGeometry(qRound(form_.ScreenLeft), std::max(0, qRound(form_.ScreenTop) - menuHeight),
              client.width(), client.height() + menuHeight);

  form_.Load();
  SyncAll();

  for (auto& timer : timers_) timer->Start();
}

MainWindow::~MainWindow() {
  // The widgets outlive this body (QWidget's destructor deletes them), and
  // focus moves while they go: nothing may reach the members by then.
  strokeEscape_.reset();
  keys_.reset();
  paste_.reset();
  dropTarget_.reset();
  focusFrames_.reset();
  form_.Platform().eventSink = previousSink_;
  form_.Platform().dialogHost = previousHost_;
}

void MainWindow::BuildMenu() {
  for (rt::Menu* top : form_.MenuBar) {
    QMenu* menu = menuBar()->addMenu(QString::fromStdString(top->Caption));
    StyleMenu(*menu);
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
    menus_[top] = menu;
  }
}

void MainWindow::BuildControls() {
  client_ = new QWidget(this);
  setCentralWidget(client_);
  client_->setAutoFillBackground(true);
  focusFrames_ = std::make_unique<FocusFrames>(*client_);
  dropTarget_ = std::make_unique<DropTarget>(
      *this, [this](const std::string& path) { OpenDroppedFile(path); });

  auto after = [this] { SyncAll(); };
  std::vector<ControlWidget> made;
  for (rt::Control* control : form_.Controls()) {
    if (control->Kind() == rt::ControlKind::Timer) {
      auto* timer = static_cast<rt::Timer*>(control);
      timers_.push_back(std::make_unique<TimerDriver>(*timer, nullptr));
      TimerDriver* driver = timers_.back().get();
      driver->OnTick([this, driver] { TimerTick(*driver); });
      if (!timer_) timer_ = driver;
      continue;
    }
    QWidget* parent = control->Container ? widgets_.at(control->Container) : client_;
    const ControlWidget w = MakeControlWidget(*control, form_.Platform(), after, parent);
    if (!w.widget) continue;
    made.push_back(w);
    widgets_[control] = w.widget;
    views_.push_back(w.view);
    if (w.focusFrame) focusFrames_->Add(w.widget);
    switch (control->Kind()) {
      case rt::ControlKind::PictureBox:
        // The canvas, which takes no input of its own, can be dragged out.
        if (control == &form_.Canvas())
          canvasDrag_ = new CanvasDragHandle(*w.widget, [this] { return CanvasImage(form_); });
        break;
      case rt::ControlKind::Image:
        zoomViews_.push_back(static_cast<ZoomViewWidget*>(w.widget));
        break;
      case rt::ControlKind::FileListBox:
        fileLists_.push_back(static_cast<FileListWidget*>(w.widget));
        break;
      case rt::ControlKind::TextBox:
        dropTarget_->AddChild(w.widget);
        break;
      default:
        break;
    }
  }
  StackAsThePlatform(made);
  // The canvas's drag handle stays above the canvas.
  if (canvasDrag_) canvasDrag_->raise();
}

void MainWindow::OrderFocus() {
  // Keyboard focus in the order of the tab indexes, among the widgets that
  // take it (labels, the disabled canvas and the zoom view take none).
  std::vector<std::pair<int, QWidget*>> focusable;
  for (const auto& [control, widget] : widgets_)
    if (control->TabIndex >= 0 && (widget->focusPolicy() & Qt::TabFocus))
      focusable.emplace_back(control->TabIndex, widget);
  std::sort(focusable.begin(), focusable.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < focusable.size(); ++i)
    setTabOrder(focusable[i - 1].second, focusable[i].second);
}

void MainWindow::BuildKeys() {
  WindowCommands commands;
  commands.blocked = [this] {
    return std::any_of(zoomViews_.begin(), zoomViews_.end(),
                       [](const ZoomViewWidget* view) { return view->ButtonsHeld(); });
  };
  commands.undo = [this] {
    form_.Undo();
    SyncAll();
  };
  commands.redo = [this] {
    form_.Redo();
    SyncAll();
  };
  commands.copy = [this] { Copy(); };
  paste_ = std::make_unique<ClipboardPaste>(ClipboardPaste::Hooks{
      this, [this](const QMimeData* data) { Paste(data); },
      [this](const QString& message) { ShowFailure(message); }, commands.blocked});
  commands.paste = [this] { paste_->Key(); };
  commands.open = [this] {
    form_.Open();
    SyncAll();
  };
  strokeEscape_ = std::make_unique<StrokeEscape>(*this, commands.blocked, [this] {
    // What follows of the buttons held then reaches no tool.
    if (form_.CancelStroke())
      for (ZoomViewWidget* view : zoomViews_) view->StrokeCancelled();
    SyncAll();
  });
  keys_ = std::make_unique<WindowKeys>(*this, std::move(commands));
  for (const auto& [control, widget] : widgets_)
    if (control->Kind() == rt::ControlKind::TextBox)
      keys_->AddTextBox(TextBox(static_cast<const rt::TextBox&>(*control)));
}

QPushButton* MainWindow::Button(const rt::CommandButton& button) const {
  return static_cast<QPushButton*>(static_cast<ToolButtonWidget*>(Widget(button)));
}

QLineEdit* MainWindow::TextBox(const rt::TextBox& box) const {
  return static_cast<TextBoxWidget*>(Widget(box));
}

LabelWidget* MainWindow::Swatch(const rt::Label& label) const {
  return static_cast<LabelWidget*>(Widget(label));
}

PictureBoxWidget* MainWindow::PictureBox(const rt::PictureBox& box) const {
  return static_cast<PictureBoxWidget*>(Widget(box));
}

bool MainWindow::PastePending() const {
  return paste_->Pending();
}

bool MainWindow::PasteWaitsForRelease() const {
  return paste_->WaitsForRelease();
}

void MainWindow::Copy() {
  QGuiApplication::clipboard()->setImage(CanvasImage(form_), QClipboard::Clipboard);
}

void MainWindow::Paste(const QMimeData* data) {
  if (!data) return;
  // Picture bytes of a type the loader reads, decoded by it from memory.
  const QStringList offered = data->formats();
  for (const QString& type : kPastedPictureTypes) {
    if (!offered.contains(type)) continue;
    const QByteArray bytes = data->data(type);
    if (bytes.isEmpty()) continue;
    form_.PictureBytesPasted(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())));
    SyncAll();
    return;
  }
  // A picture in no byte type of ours: Qt decodes it.
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) {
      form_.PicturePasted(
          PictureOfImage(image, form_.Canvas().PixelWidth(), form_.Canvas().PixelHeight()));
      SyncAll();
    }
    return;
  }
  // One local file: opened as a dropped one.
  if (const auto file = OneLocalFile(data)) OpenDroppedFile(*file);
}

void MainWindow::OpenDroppedFile(const std::string& path) {
  form_.FileDropped(path);
  SyncAll();
}

bool MainWindow::SyncAll() {
  // The form's own changes count among all.
  if (form_.AllChanges() == renderedChanges_) return false;
  renderedChanges_ = form_.AllChanges();
  bool rendered = false;
  if (form_.Changes() != renderedForm_) {
    renderedForm_ = form_.Changes();
    setWindowTitle(QString::fromStdString(form_.Caption));
    rendered = true;
  }
  for (ControlView* view : views_) rendered |= view->Render();
  return rendered;
}

void MainWindow::TimerTick() {
  TimerTick(*timer_);
}

TimerDriver& MainWindow::Timer(const rt::Timer& timer) {
  for (const auto& driver : timers_)
    if (&driver->Timer() == &timer) return *driver;
  throw std::out_of_range("Kein Zeitgeber dieses Fensters: " + timer.Name);
}

// A tick renders only the controls that its handler changed; a tick that
// changed none leaves the timer asleep until the next event, where its
// handler depends on the window's state only.
void MainWindow::TimerTick(TimerDriver& driver) {
  const std::uint64_t before = form_.AllChanges();
  driver.Timer().Tick();
  SyncAll();
  driver.Ticked(form_.AllChanges() != before);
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

void MainWindow::paintEvent(QPaintEvent* e) {
  QMainWindow::paintEvent(e);
  if (firstFramePainted_) return;
  firstFramePainted_ = true;
  // The window is painted before its controls. For the first frame only,
  // the style keeps what it draws, so that controls of one size and state
  // (four of the tool buttons, two text boxes) share their frames; then the
  // cache is emptied and off again (application.cpp says why).
  QPixmapCache::setCacheLimit(kFirstFrameCacheKiB);
  QMetaObject::invokeMethod(
      this,
      [] {
        QPixmapCache::clear();
        QPixmapCache::setCacheLimit(0);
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

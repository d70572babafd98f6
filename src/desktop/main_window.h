// The real window: shows every control of frmQuillet as a Qt widget, delivers
// the user's input to the controls' events, and renders the controls whose
// state changed after each event.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/control_view.h"
#include "desktop/dialog_host.h"
#include "desktop/file_list_widget.h"
#include "desktop/label_widget.h"
#include "desktop/picture_box_widget.h"
#include "desktop/timer_driver.h"
#include "desktop/zoom_view_widget.h"
#include "runtime/event.h"
#include "window/frm_quillet.h"

class QLineEdit;
class QMimeData;
class QPushButton;
class QMenu;

namespace desktop {

class CanvasDragHandle;
class ClipboardPaste;
class DropTarget;
class FocusFrames;
class StrokeEscape;
class WindowKeys;

class MainWindow : public QMainWindow {
 public:
  // Builds a widget for every control of `form`, raises its Load event and
  // installs the real dialogs and the failure messages. Showing the window
  // raises Resize.
  explicit MainWindow(window::frmQuillet& form, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Renders every control whose state changed since it was last rendered;
  // whether any had.
  bool SyncAll();
  // One tick of the window's timer: raises its event and renders what it
  // changed.
  void TimerTick();
  // What runs the window's timer on the event loop.
  TimerDriver& Timer() { return *timer_; }
  // The same for each timer of a window that has more than one.
  void TimerTick(const rt::Timer& timer) { TimerTick(Timer(timer)); }
  TimerDriver& Timer(const rt::Timer& timer);

  // The widgets, for tests that drive the window as a user would.
  QWidget* Widget(const rt::Control& control) const { return widgets_.at(&control); }
  // What takes the pointer over the true-size canvas, to drag its picture.
  CanvasDragHandle* CanvasDrag() const { return canvasDrag_; }
  ZoomViewWidget* ZoomView() const { return zoomViews_.front(); }
  QPushButton* Button(const rt::CommandButton& button) const;
  QLineEdit* TextBox(const rt::TextBox& box) const;
  FileListWidget* FileList() const { return fileLists_.front(); }
  LabelWidget* Swatch(const rt::Label& label) const;
  PictureBoxWidget* PictureBox(const rt::PictureBox& box) const;
  QMenu* Menu(const rt::Menu& menu) const { return menus_.at(&menu); }
  QWidget* Client() const { return client_; }
  // The last failure message shown, empty when none.
  const QString& LastMessage() const { return lastMessage_; }

  // Opens a file named by its bytes as a dropped one opens: a drop, a
  // pasted file and the command line all come here.
  void OpenDroppedFile(const std::string& path);
  // What the paste keys do with what the clipboard holds: a picture becomes
  // the canvas picture, one local file opens as dropped, anything else does
  // nothing.
  void Paste(const QMimeData* data);
  // Whether a paste of the paste keys is on its way, and whether it has
  // arrived and waits for the mouse buttons' release.
  bool PastePending() const;
  bool PasteWaitsForRelease() const;
  // What the copy keys do: the canvas picture onto the clipboard.
  void Copy();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  bool firstFramePainted_ = false;
  class Sink;

  void BuildMenu();
  void BuildControls();
  void OrderFocus();
  void BuildKeys();
  void TimerTick(TimerDriver& driver);
  void ShowFailure(const QString& message);

  window::frmQuillet& form_;
  // What a tick reads: the form's changes when the controls were last
  // rendered, and the first timer's driver.
  std::uint64_t renderedChanges_ = ~std::uint64_t{0};
  TimerDriver* timer_ = nullptr;
  QWidget* client_ = nullptr;
  std::map<const rt::Control*, QWidget*> widgets_;
  std::map<const rt::Menu*, QMenu*> menus_;
  std::vector<ControlView*> views_;
  std::vector<ZoomViewWidget*> zoomViews_;
  std::vector<FileListWidget*> fileLists_;
  std::vector<std::unique_ptr<TimerDriver>> timers_;
  // The form's own changes (its caption's) when last rendered.
  std::uint64_t renderedForm_ = ~std::uint64_t{0};
  QString lastMessage_;

  std::unique_ptr<FocusFrames> focusFrames_;
  std::unique_ptr<DropTarget> dropTarget_;
  std::unique_ptr<WindowKeys> keys_;
  std::unique_ptr<StrokeEscape> strokeEscape_;
  CanvasDragHandle* canvasDrag_ = nullptr;
  std::unique_ptr<ClipboardPaste> paste_;

  // Installed on the form's platform while the window lives.
  std::unique_ptr<Sink> sink_;
  rt::EventSink* previousSink_ = nullptr;
  QtDialogHost dialogHost_;
  rt::DialogHost* previousHost_ = nullptr;
};

}  // namespace desktop

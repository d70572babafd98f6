// The real window: shows every control of frmQuillet as a Qt widget, delivers
// the user's input to the controls' events, and renders the controls' state
// again after each event.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/dialog_host.h"
#include "desktop/timer_driver.h"
#include "desktop/widgets.h"
#include "runtime/event.h"
#include "window/frm_quillet.h"

class QLineEdit;
class QMimeData;
class QPushButton;
class QMenu;

namespace desktop {

class MainWindow : public QMainWindow {
 public:
  // Builds the widgets for `form`, raises its Load event and installs the
  // real dialogs and the failure messages. Showing the window raises Resize.
  explicit MainWindow(window::frmQuillet& form, QWidget* parent = nullptr);
  ~MainWindow() override;

  window::frmQuillet& Form() { return form_; }
  // Renders every control's current state.
  void SyncAll();
  // One tick of Timer1: raises its event and renders what it changed.
  void TimerTick();
  // What runs Timer1 on the event loop.
  TimerDriver& Timer() { return timer_; }

  // The widgets, for tests that drive the window as a user would.
  ZoomViewWidget* ZoomView() const { return zoomView_; }
  QPushButton* ToolButton(short index) const { return buttons_.at(index); }
  QLineEdit* TextBox(const rt::TextBox& box) const { return textBoxes_.at(&box); }
  FileListWidget* FileList() const { return fileList_; }
  LabelWidget* Swatch(const rt::Label& label) const { return labels_.at(&label); }
  PictureBoxWidget* Canvas() const { return canvas_; }
  QMenu* FileMenu() const { return fileMenu_; }
  QWidget* Client() const { return client_; }
  // The last failure message shown, empty when none.
  const QString& LastMessage() const { return lastMessage_; }

  // The one local regular file that a drag carries, if it carries nothing
  // else: the only drags the window accepts.
  static std::optional<std::string> DroppedFile(const QMimeData* data);
  // Opens a file named by its bytes as a dropped one opens: a drop, a
  // pasted file and the command line all come here.
  void OpenDroppedFile(const std::string& path);
  // What the paste keys do with what the clipboard holds (clipboard.cpp): a
  // picture becomes the canvas picture, one local file opens as dropped,
  // anything else does nothing.
  void Paste(const QMimeData* data);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  class Sink;

  void BuildMenu();
  void BuildControls();
  void BuildKeys();
  void ShowFailure(const QString& message);
  // Whether a box was changed.
  bool SyncTextBoxes();
  // Ctrl+Z, or Ctrl+Y and Ctrl+Shift+Z, for the canvas.
  void UndoKey(bool redo);
  // The platform's copy and paste keys, outside the text boxes
  // (clipboard.cpp).
  void CopyKey();
  void PasteKey();
  // The keys do nothing while a mouse button is held over the zoom view.
  bool KeysBlocked() const;
  // A text box's own undo keys; false for every other event.
  bool TextBoxKey(QLineEdit* edit, QEvent* e);
  // Drags over the window or a text box: accepted for one picture file,
  // whose path is given back.
  std::optional<std::string> AcceptDrag(QDropEvent* e);
  void Drop(QDropEvent* e);
  // The style's focus frame round the frames and the list, drawn on the
  // client area just outside them.
  void PaintFocusFrames();

  window::frmQuillet& form_;
  QWidget* client_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  ZoomViewWidget* zoomView_ = nullptr;
  PictureBoxWidget* canvas_ = nullptr;
  std::vector<PictureBoxWidget*> boxes_;
  ShapeWidget* marker_ = nullptr;
  std::vector<QPushButton*> buttons_;
  std::map<const rt::TextBox*, QLineEdit*> textBoxes_;
  // Each text box with the text its widget shows, as the core's string, so
  // that finding an unchanged box costs no conversion.
  struct ShownText {
    const rt::TextBox* box;
    QLineEdit* edit;
    std::string text;
  };
  std::vector<ShownText> shownTexts_;
  std::map<const rt::Label*, LabelWidget*> labels_;
  FileListWidget* fileList_ = nullptr;
  std::vector<QWidget*> framed_;
  TimerDriver timer_{form_.Timer1, [this] { TimerTick(); }};
  QString lastMessage_;

  // Installed on the form's platform while the window lives.
  std::unique_ptr<Sink> sink_;
  rt::EventSink* previousSink_ = nullptr;
  QtDialogHost dialogHost_;
  rt::DialogHost* previousHost_ = nullptr;
};

}  // namespace desktop

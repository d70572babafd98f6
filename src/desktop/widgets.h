// Qt widgets that show the core's controls and deliver real input to them.
#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "desktop/colors.h"
#include "runtime/controls.h"
#include "runtime/file_list_box.h"
#include "runtime/picture_box.h"
#include "runtime/screen.h"

class QSocketNotifier;

namespace desktop {

// A core bitmap as a QImage (RGB32), pixel for pixel.
QImage ToQImage(const rt::Bitmap& bm);

// What every widget of a core control is besides its widget: it renders its
// control's state again, but only when the control changed since it last did.
class ControlView {
 public:
  explicit ControlView(const rt::Control& control) : control_(control) {}
  virtual ~ControlView() = default;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  // Renders the control if it changed since it was last rendered; whether
  // it did.
  bool Render() {
    if (control_.Changes() == rendered_) return false;
    rendered_ = control_.Changes();
    Sync();
    return true;
  }

 protected:
  // Shows the control's state as it is now.
  virtual void Sync() = 0;
  // The widget already shows the control's state (the user's input made it).
  void AlreadyShown() { rendered_ = control_.Changes(); }

 private:
  const rt::Control& control_;
  std::uint64_t rendered_ = ~std::uint64_t{0};
};

// The zoom view: the core image's picture stretched to the control's size,
// without smoothing. Presses, moves and releases reach its events in twips.
class ZoomViewWidget : public QWidget, public ControlView {
 public:
  // Positions become twips by the platform's screen metrics, read at each event.
  ZoomViewWidget(rt::Image& image, const rt::ScreenMetrics& screen,
                 std::function<void()> afterEvent, QWidget* parent);
  // Whether a mouse button pressed over the view is still held.
  bool ButtonsHeld() const;
  // The stroke of the buttons held was cancelled (Escape): until they are
  // all released, presses and releases over the view raise nothing, and
  // moves raise MouseMove as moves without a button, so that the hover
  // marker and the readout still follow the pointer but nothing is drawn.
  void StrokeCancelled();

 protected:
  // Takes the core's picture when it was refreshed.
  void Sync() override;
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Deliver(rt::Event<short, short, float, float>& event, short button, QMouseEvent* e);
  // Fills the picture's blocks of one colour within `area`, where the view
  // is a whole multiple of the picture and they are few (a new canvas is
  // one); false where the picture is to be drawn scaled instead.
  bool FillBlocks(QPainter& p, const QRect& area) const;

  rt::Image& image_;
  const rt::ScreenMetrics& screen_;
  std::function<void()> afterEvent_;
  QImage shown_;
  std::uint64_t shownRefresh_ = ~std::uint64_t{0};
  Qt::MouseButtons held_ = Qt::NoButton;
  bool cancelled_ = false;
};

// A tool button: Space clicks it when it has the focus, and so do Enter and
// the keypad's Enter, as desktop users expect of a focused button.
// A click raises the button's Click.
class ToolButtonWidget : public QPushButton, public ControlView {
 public:
  ToolButtonWidget(rt::CommandButton& button, std::function<void()> afterEvent, QWidget* parent);

 protected:
  void Sync() override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  rt::CommandButton& button_;
};

// A text box: what the user types is the control's text. Its context menu
// is Qt's own, in German.
class TextBoxWidget : public QLineEdit, public ControlView {
 public:
  TextBoxWidget(rt::TextBox& box, QWidget* parent);

 protected:
  void Sync() override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  rt::TextBox& box_;
};

// A picture box that only shows what its screen holds (the true-size canvas).
class PictureBoxWidget : public QWidget, public ControlView {
 public:
  PictureBoxWidget(rt::PictureBox& box, QWidget* parent);

 protected:
  void Sync() override;
  void paintEvent(QPaintEvent*) override;

 private:
  rt::PictureBox& box_;
  QImage shown_;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
};

// The shape control: painted above its siblings, never takes the pointer.
class ShapeWidget : public QWidget, public ControlView {
 public:
  ShapeWidget(rt::Shape& shape, const rt::SystemPalette& palette, QWidget* parent);

 protected:
  void Sync() override;
  void paintEvent(QPaintEvent*) override;

 private:
  struct Look {
    short backStyle;
    rt::Color backColor;
    short fillStyle;
    rt::Color fillColor;
    short borderStyle;
    rt::Color borderColor;
    bool operator==(const Look&) const = default;
  };
  rt::Shape& shape_;
  const rt::SystemPalette& palette_;
  Look shown_{-1, 0, -1, 0, -1, 0};
};

// A label that raises Click when pressed and released over it.
class LabelWidget : public QLabel, public ControlView {
 public:
  LabelWidget(rt::Label& label, const rt::SystemPalette& palette, std::function<void()> afterEvent,
              QWidget* parent);

 protected:
  void Sync() override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  rt::Label& label_;
  const rt::SystemPalette& palette_;
  std::function<void()> afterEvent_;
  bool pressed_ = false;
  rt::Color shownBack_ = 0xFFFFFFFFu;
};

// The file list's rows: the core's listing itself, no copy of it; a name
// becomes text only when its row is shown.
class FileListModel : public QAbstractListModel {
 public:
  FileListModel(const rt::FileListBox& list, QObject* parent);
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // All rows anew.
  void Relist();
  // The core's last change of the listing as rows removed and inserted, so
  // that the views keep their selection and scroll position; false, and
  // nothing done, where the change is too scattered for that to pay (the
  // caller then relists).
  bool Apply(const rt::FileListBox::Edits& edits);

 private:
  struct Run {
    int first, last;
    int Size() const { return last - first + 1; }
  };
  // The name of a row as the views know the rows: while a change is told
  // run by run, the core's listing is already the one after it, and the
  // rows are mapped through the runs not told yet.
  const std::string& NameAt(int row) const;

  const rt::FileListBox& list_;
  int rows_ = 0;  // the rows the views have been told of
  // While Apply tells a change: its runs, and how many of them are told
  // (removals from the last, then insertions from the first).
  const rt::FileListBox::Edits* telling_ = nullptr;
  std::vector<Run> removed_, inserted_;
  std::size_t removedTold_ = 0, insertedTold_ = 0;
};

// The file list. The user's selecting an entry, by a click or by moving the
// selection with the keyboard, raises the list's Click, and so does a click
// on the entry already selected; keyboard focus arriving selects nothing.
// Changes of the listed folder reach the list through its notification
// handle, a bounded batch a turn of the event loop with a short pause after
// each batch, so that a storm of changes comes in few batches and never
// holds up input; rows are then inserted and removed in place, so that the
// scroll position and the selected row stay where they are.
//
// A one-column table without headers or grid: it looks and steps as a list
// box does, and, unlike a list view, takes rows inserted and removed
// without laying out every row again.
class FileListWidget : public QTableView, public ControlView {
 public:
  FileListWidget(rt::FileListBox& list, std::function<void()> afterEvent, QWidget* parent);

  // The rows as the user sees them, for tests that drive the list.
  int count() const { return model_->rowCount(); }
  int currentRow() const;
  void setCurrentRow(int row);
  QString RowText(int row) const;
  QRect RowRect(int row) const;
  bool IsRowSelected(int row) const;
  bool HasSelection() const;

 protected:
  void Sync() override;
  void focusInEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void UserSelected();
  void RaiseClick(int row);
  void FolderChanged();
  void ShowChanges();

  rt::FileListBox& list_;
  std::function<void()> afterEvent_;
  FileListModel* model_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer pause_;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
  std::string shownPath_;
  bool following_ = false;
  bool syncing_ = false;
  bool selectedDuringPress_ = false;
};

// The platform's mouse codes: button and shift mask.
short ButtonCode(Qt::MouseButton b);
short ButtonMask(Qt::MouseButtons b);
short ShiftMask(Qt::KeyboardModifiers m);

}  // namespace desktop

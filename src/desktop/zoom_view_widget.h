// The zoom view's widget, and the platform's mouse codes it delivers.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "desktop/control_view.h"
#include "runtime/controls.h"
#include "runtime/screen.h"

namespace desktop {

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

// The platform's mouse codes: button and shift mask.
short ButtonCode(Qt::MouseButton b);
short ButtonMask(Qt::MouseButtons b);
short ShiftMask(Qt::KeyboardModifiers m);

}  // namespace desktop

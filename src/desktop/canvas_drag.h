// The true-size canvas as a drag source: a press with the left button and a
// move of the platform's drag distance drag the canvas picture out of the
// window, exactly the pixels the canvas shows, as PNG bytes and as Qt's own
// picture type, so that any program that takes a dropped picture gets it.
// No file is written for it.
//
// The canvas's own widget stays disabled, as its control is: a widget of
// this kind lies over it, takes the pointer there and shows that it can be
// grabbed (an open hand, closed while the button is down; once the drag is
// under way, the platform's drag pointers tell whether a target takes it).
// None of its input reaches the core.
#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <functional>

namespace desktop {

class CanvasDragHandle final : public QWidget {
 public:
  // Lies over `canvas`, following its place and size; `picture` gives the
  // picture to drag when a drag starts.
  CanvasDragHandle(QWidget& canvas, std::function<QImage()> picture);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Follow();
  void Drag();

  QWidget& canvas_;
  std::function<QImage()> picture_;
  QPoint pressedAt_;
  bool pressed_ = false;
};

}  // namespace desktop

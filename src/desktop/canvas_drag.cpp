#include "desktop/canvas_drag.h"

#include <QApplication>
#include <QBuffer>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

namespace desktop {

namespace {

// What a drag of `picture` carries: the picture as Qt's picture type, which
// Qt offers in every format it writes, and its PNG bytes as image/png
// besides, so that the PNG is there whatever Qt's writers are.
QMimeData* DragData(const QImage& picture) {
  auto* data = new QMimeData;
  data->setImageData(picture);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  data->setData(QStringLiteral("image/png"), png);
  return data;
}

}  // namespace

CanvasDragHandle::CanvasDragHandle(QWidget& canvas, std::function<QImage()> picture)
    : QWidget(canvas.parentWidget()), canvas_(canvas), picture_(std::move(picture)) {
  // It paints nothing, so that the canvas shows through, and never takes
  // the focus.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::OpenHandCursor);
  canvas_.installEventFilter(this);
  Follow();
  raise();
}

void CanvasDragHandle::Follow() {
  setGeometry(canvas_.geometry());
  setVisible(canvas_.isVisibleTo(parentWidget()));
}

bool CanvasDragHandle::eventFilter(QObject* watched, QEvent* e) {
  if (watched == &canvas_) {
    switch (e->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        Follow();
        break;
      default:
        break;
    }
  }
  return false;
}

// The other buttons go on to the canvas's frame, as they did before.
void CanvasDragHandle::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  pressed_ = true;
  pressedAt_ = e->position().toPoint();
  setCursor(Qt::ClosedHandCursor);
}

void CanvasDragHandle::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return;
  if ((e->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  pressed_ = false;
  Drag();
  setCursor(Qt::OpenHandCursor);
}

void CanvasDragHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    e->ignore();
    return;
  }
  pressed_ = false;
  setCursor(Qt::OpenHandCursor);
}

void CanvasDragHandle::Drag() {
  const QImage picture = picture_();
  if (picture.isNull()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragData(picture));
  // The picture itself follows the pointer, held where it was grabbed.
  drag->setPixmap(QPixmap::fromImage(picture));
  drag->setHotSpot(pressedAt_);
  // A copy: the canvas keeps its picture whatever the target does.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace desktop

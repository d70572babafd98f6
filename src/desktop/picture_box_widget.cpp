/*
 * Shows a picture box through a QImage that Sync converts from its screen only when the version
 * number has moved, so plain repaints convert nothing.
 */
#include "desktop/picture_box_widget.h"

#include <QPainter>

#include "desktop/bitmap_image.h"

namespace desktop {

PictureBoxWidget::PictureBoxWidget(rt::PictureBox& box, const rt::SystemPalette& palette,
                                   QWidget* parent)
    : QWidget(parent), ControlView(box, *this, {&palette, &box.BackColor}), box_(box) {
  // Qt no longer clears the background, so paintEvent must fill the whole rectangle before the
  // image, which may be null.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBoxWidget::Sync() {
  if (box_.BorderStyle != shownBorder_) {
    shownBorder_ = box_.BorderStyle;
    update();
  }
  // A disabled box (the canvas) lets the pointer through to what lies
  // below it.
  setAttribute(Qt::WA_TransparentForMouseEvents, !box_.Enabled);
  if (box_.ScreenVersion() != shownVersion_) {
    shownVersion_ = box_.ScreenVersion();
    const rt::Bitmap& screen = box_.ScreenImage();
    shown_ = screen.width > 0 ? ToQImage(screen) : QImage();
    update();
  }
}

void PictureBoxWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  if (!shown_.isNull()) p.drawImage(QPoint(0, 0), shown_);
  if (box_.BorderStyle == 1) {
    p.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline reaches one past its rectangle's size: at width 100 it covers columns 0
    // to 99.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace desktop

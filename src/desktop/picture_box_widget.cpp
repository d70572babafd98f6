#include "desktop/picture_box_widget.h"

#include <QPainter>

#include "desktop/bitmap_image.h"
#include "desktop/colors.h"

namespace desktop {

PictureBoxWidget::PictureBoxWidget(rt::PictureBox& box, QWidget* parent)
    : QWidget(parent), ControlView(box), box_(box) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBoxWidget::Sync() {
  setGeometry(qRound(box_.Left), qRound(box_.Top), qRound(box_.Width), qRound(box_.Height));
  setEnabled(box_.Enabled);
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
  p.fillRect(rect(), PlainToQColor(box_.Resolve(box_.BackColor)));
  if (!shown_.isNull()) p.drawImage(QPoint(0, 0), shown_);
  if (box_.BorderStyle == 1) {
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace desktop

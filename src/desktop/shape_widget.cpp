/*
 * Draws a shape in layers (background, solid fill, border) from its current properties, while Sync
 * asks for a repaint only when its snapshot of them differs from the last.
 */
#include "desktop/shape_widget.h"

#include <QPainter>

#include "desktop/colors.h"

namespace desktop {

ShapeWidget::ShapeWidget(rt::Shape& shape, const rt::SystemPalette& palette, QWidget* parent)
    : QWidget(parent),
      ControlView(shape, *this, {&palette, &shape.BackColor}),
      shape_(shape),
      palette_(palette) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ShapeWidget::Sync() {
  const Look look{shape_.BackStyle, shape_.FillStyle, shape_.FillColor, shape_.BorderStyle,
                  shape_.BorderColor};
  if (!(look == shown_)) {
    shown_ = look;
    update();
  }
}

void ShapeWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // With any other style nothing is filled here, and what lies behind the widget shows through.
  if (shape_.BackStyle == 1) p.fillRect(rect(), palette().color(QPalette::Window));
  if (shape_.FillStyle == rt::kFillSolid) p.fillRect(rect(), ToQColor(shape_.FillColor, palette_));
  if (shape_.BorderStyle != 0) {
    QPen pen(ToQColor(shape_.BorderColor, palette_));
    // Style 3 is dotted; every other non-zero style is drawn solid.
    pen.setStyle(shape_.BorderStyle == 3 ? Qt::DotLine : Qt::SolidLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace desktop

#include "desktop/label_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace desktop {

LabelWidget::LabelWidget(rt::Label& label, const rt::SystemPalette& palette,
                         std::function<void()> afterEvent, QWidget* parent)
    : QLabel(parent),
      ControlView(label, *this, {&palette, &label.BackColor, &label.ForeColor}),
      label_(label),
      afterEvent_(std::move(afterEvent)) {
  setAutoFillBackground(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
}

void LabelWidget::Sync() {
  const QString caption = QString::fromStdString(label_.Caption);
  if (text() != caption) setText(caption);
  // The single line is painted in paintEvent: a plain QFrame box would take
  // the text colour, which is white on the swatches.
  setContentsMargins(label_.BorderStyle == 1 ? QMargins(1, 1, 1, 1) : QMargins());
}

void LabelWidget::paintEvent(QPaintEvent* e) {
  QLabel::paintEvent(e);
  if (label_.BorderStyle != 1) return;
  // The desktop's text colour, as a plain single line is drawn.
  QPainter p(this);
  p.setPen(QApplication::palette().color(QPalette::WindowText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LabelWidget::mousePressEvent(QMouseEvent* e) {
  pressed_ = e->button() == Qt::LeftButton;
}

void LabelWidget::mouseReleaseEvent(QMouseEvent* e) {
  const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->pos());
  pressed_ = false;
  if (!click) return;
  label_.Click();
  if (afterEvent_) afterEvent_();
}

}  // namespace desktop

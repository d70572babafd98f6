#include "desktop/label_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "desktop/colors.h"

namespace desktop {

LabelWidget::LabelWidget(rt::Label& label, const rt::SystemPalette& palette,
                         std::function<void()> afterEvent, QWidget* parent)
    : QLabel(parent),
      ControlView(label),
      label_(label),
      palette_(palette),
      afterEvent_(std::move(afterEvent)) {
  setAutoFillBackground(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setTextFormat(Qt::PlainText);
}

void LabelWidget::Sync() {
  setGeometry(qRound(label_.Left), qRound(label_.Top), qRound(label_.Width), qRound(label_.Height));
  const QString caption = QString::fromStdString(label_.Caption);
  if (text() != caption) setText(caption);
  // The single line is painted in paintEvent: a plain QFrame box would take
  // the text colour, which is white on the swatches.
  setContentsMargins(label_.BorderStyle == 1 ? QMargins(1, 1, 1, 1) : QMargins());
  if (label_.BackColor != shownBack_) {
    shownBack_ = label_.BackColor;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(label_.BackColor, palette_));
    pal.setColor(QPalette::WindowText, ToQColor(label_.ForeColor, palette_));
    setPalette(pal);
  }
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

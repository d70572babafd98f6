/*
 * Draws the style's focus rectangle round whichever registered child of a container has the focus.
 * A focus change repaints the surroundings of the registered widgets involved, and the event
 * filter draws the frame when the container's paint event arrives.
 */
#include "desktop/focus_frames.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QWidget>
#include <optional>

namespace desktop {

FocusFrames::FocusFrames(QWidget& container) : container_(container) {
  container_.installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Repainting 4 pixels out covers the frame, which Paint sets 2 pixels out, so the old one is
    // wiped.
    for (QWidget* w : framed_)
      if (w == old || w == now) container_.update(w->geometry().adjusted(-4, -4, 4, 4));
  });
}

FocusFrames::~FocusFrames() {
  container_.removeEventFilter(this);
}

void FocusFrames::Add(QWidget* framed) {
  framed_.push_back(framed);
}

bool FocusFrames::eventFilter(QObject* watched, QEvent* e) {
  if (watched == &container_ && e->type() == QEvent::Paint) Paint();
  // Passed on, so that the container's own painting still takes place.
  return false;
}

void FocusFrames::Paint() {
  // A painter only where a frame is to be drawn (never at start).
  std::optional<QPainter> p;
  for (QWidget* w : framed_) {
    if (!w->hasFocus()) continue;
    if (!p) p.emplace(&container_);
    QStyleOptionFocusRect option;
    option.initFrom(w);
    option.rect = w->geometry().adjusted(-2, -2, 2, 2);
    option.backgroundColor = container_.palette().color(QPalette::Window);
    container_.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &*p, &container_);
  }
}

}  // namespace desktop

#include "desktop/stroke_escape.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace desktop {

StrokeEscape::StrokeEscape(QWidget& window, std::function<bool()> held,
                           std::function<void()> cancel)
    : window_(window), held_(std::move(held)), cancel_(std::move(cancel)) {
  // The key goes to whichever widget has the focus, so the application's
  // events are watched rather than each widget's.
  QCoreApplication::instance()->installEventFilter(this);
}

StrokeEscape::~StrokeEscape() {
  QCoreApplication::instance()->removeEventFilter(this);
}

bool StrokeEscape::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
  if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != &window_ || !held_()) return false;
  // Claimed at the shortcut stage, so that no shortcut takes it; a key
  // repeated while the button stays down finds the stroke cancelled.
  if (e->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(e)->isAutoRepeat()) cancel_();
  e->accept();
  return true;
}

}  // namespace desktop

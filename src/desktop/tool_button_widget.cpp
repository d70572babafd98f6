/*
 * Ties a core button to a Qt push button: mouse, Space and plain Enter all end in RaiseClick, and
 * Sync copies the caption back.
 */
#include "desktop/tool_button_widget.h"

#include <QKeyEvent>

namespace desktop {

ToolButtonWidget::ToolButtonWidget(rt::CommandButton& button, std::function<void()> afterEvent,
                                   QWidget* parent)
    : QPushButton(QString::fromStdString(button.Caption), parent),
      ControlView(button, *this),
      button_(button) {
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this, after = std::move(afterEvent)] {
    button_.RaiseClick();
    // An empty std::function would throw when called.
    if (after) after();
  });
}

void ToolButtonWidget::Sync() {
  const QString caption = QString::fromStdString(button_.Caption);
  if (text() != caption) setText(caption);
}

void ToolButtonWidget::keyPressEvent(QKeyEvent* e) {
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // Keypad Enter carries KeypadModifier, so that bit is masked out; Ctrl+Enter still falls through
  // to QPushButton.
  if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(e);
}

}  // namespace desktop

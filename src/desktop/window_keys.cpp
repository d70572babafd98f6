#include "desktop/window_keys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

namespace desktop {

namespace {

const QKeyCombination kUndoKey(Qt::ControlModifier, Qt::Key_Z);
const QKeyCombination kRedoKeys[] = {
    QKeyCombination(Qt::ControlModifier, Qt::Key_Y),
    QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z)};

// 0 for no undo key, 1 for Ctrl+Z, 2 for a redo key.
int UndoKeyOf(const QKeyEvent& e) {
  const QKeyCombination pressed(e.modifiers() & ~Qt::KeypadModifier, Qt::Key(e.key()));
  if (pressed == kUndoKey) return 1;
  for (const QKeyCombination& redo : kRedoKeys)
    if (pressed == redo) return 2;
  return 0;
}

}  // namespace

WindowKeys::WindowKeys(QWidget& window, WindowCommands commands) : commands_(std::move(commands)) {
  auto bind = [&](const QKeySequence& key, const std::function<void()>& command) {
    auto* shortcut = new QShortcut(key, &window);
    connect(shortcut, &QShortcut::activated, this, [this, command] { Run(command); });
  };
  bind(QKeySequence(kUndoKey), commands_.undo);
  for (const QKeyCombination& key : kRedoKeys) bind(QKeySequence(key), commands_.redo);
  // The text boxes claim the copy and paste keys for their own text.
  bind(QKeySequence::Copy, commands_.copy);
  bind(QKeySequence::Paste, commands_.paste);
  bind(QKeySequence::Open, commands_.open);
}

WindowKeys::~WindowKeys() {
  for (QLineEdit* edit : edits_) edit->removeEventFilter(this);
}

void WindowKeys::AddTextBox(QLineEdit* edit) {
  edit->installEventFilter(this);
  edits_.push_back(edit);
}

void WindowKeys::Run(const std::function<void()>& command) {
  if (commands_.blocked && commands_.blocked()) return;
  if (command) command();
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  const int which = UndoKeyOf(*key);
  if (!which) return false;
  // A text box with edits of its own takes the keys for them; otherwise
  // they go on to the window, for the canvas: the box must then not claim
  // them, as it does for every undo key.
  const bool blocked = commands_.blocked && commands_.blocked();
  if (blocked || edit->isReadOnly() || !(edit->isUndoAvailable() || edit->isRedoAvailable())) {
    if (e->type() != QEvent::ShortcutOverride) return false;
    e->ignore();
    return true;
  }
  if (e->type() == QEvent::KeyPress) {
    if (which == 1)
      edit->undo();
    else
      edit->redo();
  }
  e->accept();
  return true;
}

}  // namespace desktop

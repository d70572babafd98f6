#include "desktop/drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "desktop/local_files.h"

namespace desktop {

namespace {

// The drop action to take: a copy, or a link where the source offers no
// copy, never a move (the file manager would then delete the file).
std::optional<Qt::DropAction> DropActionFor(const QDropEvent& e) {
  if (e.possibleActions() & Qt::CopyAction) return Qt::CopyAction;
  if (e.possibleActions() & Qt::LinkAction) return Qt::LinkAction;
  return std::nullopt;
}

bool IsDragEvent(const QEvent* e) {
  return e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove ||
         e->type() == QEvent::Drop;
}

}  // namespace

DropTarget::DropTarget(QWidget& window, Open open) : window_(window), open_(std::move(open)) {
  window_.setAcceptDrops(true);
  window_.installEventFilter(this);
}

DropTarget::~DropTarget() {
  window_.removeEventFilter(this);
  for (QWidget* child : children_) child->removeEventFilter(this);
}

void DropTarget::AddChild(QWidget* child) {
  child->installEventFilter(this);
  children_.push_back(child);
}

std::optional<std::string> DropTarget::DroppedFile(const QMimeData* data) {
  // Drags name files by a URI list only.
  if (!data || !data->hasUrls()) return std::nullopt;
  return OneLocalFile(data);
}

std::optional<std::string> DropTarget::AcceptDrag(QDropEvent* e) {
  const auto action = DropActionFor(*e);
  auto file = action ? DroppedFile(e->mimeData()) : std::nullopt;
  if (!file) {
    e->ignore();
    return std::nullopt;
  }
  e->setDropAction(*action);
  e->accept();
  return file;
}

void DropTarget::Drop(QDropEvent* e) {
  const auto file = AcceptDrag(e);
  if (!file) return;
  const std::string path = *file;
  // Opened once the drop has been answered, so that the program the file
  // came from is not kept waiting for the load.
  QMetaObject::invokeMethod(
      this, [this, path] { open_(path); }, Qt::QueuedConnection);
}

bool DropTarget::eventFilter(QObject* watched, QEvent* e) {
  if (!IsDragEvent(e)) return false;
  auto* drop = static_cast<QDropEvent*>(e);
  // Over a child, only files are the window's; plain text goes into it.
  if (watched != &window_ && !drop->mimeData()->hasUrls()) return false;
  if (e->type() == QEvent::Drop)
    Drop(drop);
  else
    AcceptDrag(drop);
  return true;
}

}  // namespace desktop

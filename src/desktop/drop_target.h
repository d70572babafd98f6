// Picture files dropped on the window: the window takes a drag that carries
// one local regular file and nothing else, over itself and over its text
// boxes (plain text still goes into a box).
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDropEvent;
class QMimeData;
class QWidget;

namespace desktop {

class DropTarget final : public QObject {
 public:
  using Open = std::function<void(const std::string& path)>;

  // Takes drops on `window`; `open` opens the dropped file, once the drop
  // has been answered.
  DropTarget(QWidget& window, Open open);
  ~DropTarget() override;

  // Files dropped over this child go to the window too.
  void AddChild(QWidget* child);

  // The one local regular file that a drag carries, if it carries nothing
  // else: the only drags the window accepts.
  static std::optional<std::string> DroppedFile(const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // Accepted for one picture file, whose path is given back.
  std::optional<std::string> AcceptDrag(QDropEvent* e);
  void Drop(QDropEvent* e);

  QWidget& window_;
  Open open_;
  std::vector<QWidget*> children_;
};

}  // namespace desktop

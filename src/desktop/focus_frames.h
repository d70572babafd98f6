// The style's focus frame round widgets that do not show the focus
// themselves (the frames and the list), drawn on their container just
// outside them, so that no pixel of the widget itself changes.
#pragma once

#include <QObject>
#include <vector>

class QWidget;

namespace desktop {

class FocusFrames final : public QObject {
 public:
  // Draws on `container`, which must outlive this object.
  explicit FocusFrames(QWidget& container);
  ~FocusFrames() override;

  // A child of the container that gets a frame while it has the focus.
  void Add(QWidget* framed);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Paint();

  QWidget& container_;
  std::vector<QWidget*> framed_;
};

}  // namespace desktop

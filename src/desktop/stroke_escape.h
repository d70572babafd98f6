// Escape while a mouse button is held over the zoom view cancels the stroke
// in progress, wherever the keyboard focus is in the window. At any other
// time Escape goes where it always went: this filter lets it pass.
#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace desktop {

class StrokeEscape final : public QObject {
 public:
  // `held` tells whether a button is held over the zoom view; `cancel`
  // cancels the stroke. The filter watches the key events of the
  // application, and acts on those of `window` only.
  StrokeEscape(QWidget& window, std::function<bool()> held, std::function<void()> cancel);
  ~StrokeEscape() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget& window_;
  std::function<bool()> held_;
  std::function<void()> cancel_;
};

}  // namespace desktop

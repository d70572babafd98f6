// The labels' widget.
#pragma once

#include <QLabel>
#include <functional>

#include "desktop/control_view.h"
#include "runtime/color.h"
#include "runtime/controls.h"

namespace desktop {

// A label that raises Click when pressed and released over it.
class LabelWidget : public QLabel, public ControlView {
 public:
  LabelWidget(rt::Label& label, const rt::SystemPalette& palette, std::function<void()> afterEvent,
              QWidget* parent);

 protected:
  void Sync() override;
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  rt::Label& label_;
  std::function<void()> afterEvent_;
  bool pressed_ = false;
};

}  // namespace desktop

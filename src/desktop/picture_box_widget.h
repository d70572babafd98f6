// The picture boxes' widget.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>

#include "desktop/control_view.h"
#include "runtime/picture_box.h"

namespace desktop {

// A picture box that only shows what its screen holds (the true-size canvas)
// on its background colour, and its frame.
class PictureBoxWidget : public QWidget, public ControlView {
 public:
  PictureBoxWidget(rt::PictureBox& box, const rt::SystemPalette& palette, QWidget* parent);

 protected:
  void Sync() override;
  void paintEvent(QPaintEvent*) override;

 private:
  rt::PictureBox& box_;
  QImage shown_;
  std::uint64_t shownVersion_ = ~std::uint64_t{0};
  short shownBorder_ = -1;
};

}  // namespace desktop

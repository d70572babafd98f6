// The shape control's widget.
#pragma once

#include <QWidget>

#include "desktop/control_view.h"
#include "runtime/color.h"
#include "runtime/controls.h"

namespace desktop {

// The shape control: never takes the pointer.
class ShapeWidget : public QWidget, public ControlView {
 public:
  ShapeWidget(rt::Shape& shape, const rt::SystemPalette& palette, QWidget* parent);

 protected:
  void Sync() override;
  void paintEvent(QPaintEvent*) override;

 private:
  // What Sync compares: a property that paintEvent draws but this lacks could change without Sync
  // asking for a repaint.
  struct Look {
    short backStyle;
    short fillStyle;
    rt::Color fillColor;
    short borderStyle;
    rt::Color borderColor;
    bool operator==(const Look&) const = default;
  };
  rt::Shape& shape_;
  // Held by reference, so the palette must outlive the widget.
  const rt::SystemPalette& palette_;
  // The -1 styles make the first Sync differ from styles of 0 or more.
  Look shown_{-1, -1, 0, -1, 0};
};

}  // namespace desktop

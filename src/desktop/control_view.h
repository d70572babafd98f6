// What every widget of a core control shares: one rendering of what every
// control has, and when it renders it again.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <cstdint>
#include <optional>

#include "runtime/color.h"
#include "runtime/controls.h"

class QWidget;

namespace desktop {

// What every widget of a core control is besides its widget. When its
// control changed since it last rendered it, it renders again what every
// control has, the same way for every kind: its place and size, Visible,
// Enabled, the mouse pointer, the font, and the background and text
// colours where the kind has them (as the widget's palette: Window and
// WindowText). Then the kind shows what is its own (Sync).
class ControlView {
 public:
  // The colours of a kind that has them, resolved through `palette`.
  struct Colors {
    const rt::SystemPalette* palette = nullptr;
    const rt::Shown<rt::Color>* back = nullptr;
    const rt::Shown<rt::Color>* fore = nullptr;
  };

  // `widget` is the widget that shows `control` (this object's own).
  ControlView(const rt::Control& control, QWidget& widget);
  ControlView(const rt::Control& control, QWidget& widget, Colors colors);
  virtual ~ControlView() = default;
  ControlView(const ControlView&) = delete;
  ControlView& operator=(const ControlView&) = delete;

  // Renders the control if it changed since it was last rendered; whether
  // it did.
  bool Render() {
    if (control_.Changes() == rendered_) return false;
    rendered_ = control_.Changes();
    ShowShared();
    Sync();
    return true;
  }

 protected:
  // Shows what the kind has of its own, as it is now.
  virtual void Sync() {}
  // The widget already shows the control's state (the user's input made it).
  void AlreadyShown() { rendered_ = control_.Changes(); }

 private:
  void ShowShared();
  void ShowPointer();
  void ShowFont();
  void ShowColors();

  const rt::Control& control_;
  QWidget& widget_;
  Colors colors_;
  std::uint64_t rendered_ = ~std::uint64_t{0};
  // What is shown of the pointer and the font, and the pointer the widget
  // has of its own (a text box's I-beam), back where the control's pointer
  // is the default again.
  short shownPointer_ = rt::kPointerDefault;
  std::optional<QCursor> ownCursor_;
  rt::Font shownFont_;
  QColor shownBack_, shownFore_;
};

}  // namespace desktop

// Colours between the core's 0x00BBGGRR values and Qt's.
#pragma once

#include <QColor>

#include "runtime/color.h"

namespace desktop {

// System colours are resolved through the desktop palette first.
inline QColor ToQColor(rt::Color c) {
  const rt::Color v = rt::ResolveColor(c);
  return QColor(rt::RedOf(v), rt::GreenOf(v), rt::BlueOf(v));
}

inline rt::Color FromQColor(const QColor& c) {
  return rt::RGB(c.red(), c.green(), c.blue());
}

}  // namespace desktop

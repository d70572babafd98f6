// Colours between the core's 0x00BBGGRR values and Qt's.
#pragma once

#include <QColor>

#include "runtime/color.h"

namespace desktop {

// A plain colour; the system colour flag, if any, is not looked at.
inline QColor PlainToQColor(rt::Color c) {
  return QColor(rt::RedOf(c), rt::GreenOf(c), rt::BlueOf(c));
}

// System colours are resolved through the platform's palette first.
inline QColor ToQColor(rt::Color c, const rt::SystemPalette& palette) {
  return PlainToQColor(rt::ResolveColor(c, palette));
}

inline rt::Color FromQColor(const QColor& c) {
  return rt::RGB(c.red(), c.green(), c.blue());
}

}  // namespace desktop

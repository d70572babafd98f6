/*
 * Converts pointer positions in twips to pixels in three ways: fractional canvas pixels for
 * drawing, whole view pixels for the marker, and truncated canvas pixels for the readout. A zero
 * scale throws rt::RuntimeError, as does a whole-number result that does not fit its type.
 */
#include <cmath>
#include <limits>

#include "runtime/errors.h"
#include "runtime/screen.h"
#include "zoom/zoom_view.h"

namespace zoom {

namespace {

[[noreturn]] void Overflow() {
  throw rt::RuntimeError("Überlauf bei der Umrechnung der Zeigerposition.");
}
[[noreturn]] void DivisionByZero() {
  throw rt::RuntimeError("Division durch Null bei der Umrechnung der Zeigerposition.");
}

}  // namespace

float CanvasMapping(float twips, float twipsPerPixel) {
  if (twipsPerPixel == 0) DivisionByZero();
  const double v = static_cast<double>(twips) / static_cast<double>(kZoomFactor) /
                       static_cast<double>(twipsPerPixel) -
                   0.5;
  const float result = static_cast<float>(v);
  // An infinity already in the input passes through; only a finite double too large for float
  // throws.
  if (std::isinf(result) && !std::isinf(v)) Overflow();
  return result;
}

void AdjustToPixel(short& A, short& B) {
  // Integer division cuts toward zero, so 15 gives 8 and -7 gives 0.
  A = static_cast<short>((A / 8) * 8);
  B = static_cast<short>((B / 8) * 8);
}

short ViewPixel(float twips, float twipsPerPixel) {
  if (twipsPerPixel == 0) DivisionByZero();
  const double r = std::nearbyint(static_cast<double>(twips) / static_cast<double>(twipsPerPixel));
  // A negated range test, so that NaN throws too.
  if (!(r >= std::numeric_limits<short>::min() && r <= std::numeric_limits<short>::max()))
    Overflow();
  return static_cast<short>(r);
}

namespace {

std::int32_t ToInt32(float v) {
  const double r = std::nearbyint(static_cast<double>(v));
  if (!(r >= std::numeric_limits<std::int32_t>::min() &&
        r <= std::numeric_limits<std::int32_t>::max()))
    Overflow();
  return static_cast<std::int32_t>(r);
}

}  // namespace

int ReadoutPixel(float twips, float twipsPerPixel) {
  const std::int32_t n = ToInt32(twips);
  const std::int32_t t = ToInt32(twipsPerPixel);
  if (t == 0) DivisionByZero();
  // At 15 twips per pixel, 1000 twips give 125 here and pixel 8 below.
  const std::int32_t cell = n / 8;
  if (t == -1 && cell == std::numeric_limits<std::int32_t>::min()) Overflow();
  return cell / t;
}

}  // namespace zoom

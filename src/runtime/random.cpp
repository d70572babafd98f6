/*
 * Draws a float from one state word and advances all four words.
 */
#include "runtime/random.h"

namespace rt {

namespace {
std::uint32_t Rotl(std::uint32_t x, int k) {
  return (x << k) | (x >> (32 - k));
}
}  // namespace

float RandomSource::Next() {
  const std::uint32_t result = Rotl(s_[1] * 5u, 7) * 9u;
  const std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  // 24 bits fit a float exactly, so 1.0 is unreachable.
  return static_cast<float>(result >> 8) * (1.0f / 16777216.0f);
}

}  // namespace rt

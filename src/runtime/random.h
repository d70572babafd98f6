// The platform's uniform random source. It has one fixed start state and is
// never seeded, so every window draws the same sequence on every build.
#pragma once

#include <cstdint>

namespace rt {

class RandomSource {
 public:
  // The next number, uniform in [0, 1), with 24 bits of precision.
  float Next();

 private:
  // xoshiro128** state, fixed start.
  std::uint32_t s_[4] = {0x9E3779B9u, 0x243F6A88u, 0xB7E15162u, 0x85A308D3u};
};

}  // namespace rt

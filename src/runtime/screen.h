// Screen metrics of the platform: how many twips make one pixel. 15 headless
// (96 dpi); the front end sets them from the display's logical resolution.
// They belong to the platform object (runtime/platform.h).
#pragma once

namespace rt {

struct ScreenMetrics {
  float TwipsPerPixelX = 15.0f;
  float TwipsPerPixelY = 15.0f;
};

}  // namespace rt

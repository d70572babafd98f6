// The mapping of view pixels, in twips, to canvas pixels.
#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "zoom/zoom_view.h"

TEST(CanvasMapping, ViewPixelsMapToCanvasPixelsAtAnyTwipsPerPixel) {
  struct Case {
    int view;
    float canvas;
  };
  // Each expected value is view / 8 - 0.5, so view pixel 12 gives 1.5 - 0.5 = 1.0; such eighths
  // are exact in a float, which lets EXPECT_EQ compare without a tolerance.
  const Case cases[] = {{0, -0.5f},     {12, 1.0f},     {20, 2.0f},  {8, 0.5f},
                        {567, 70.375f}, {487, 60.375f}, {-8, -1.5f}, {15, 1.375f}};
  // The input is scaled by the same tpp, which must cancel out.
  for (float tpp : {15.0f, 12.0f}) {
    for (const Case c : cases) {
      SCOPED_TRACE(testing::Message() << "tpp " << tpp << " view " << c.view);
      EXPECT_EQ(zoom::CanvasMapping(static_cast<float>(c.view) * tpp, tpp), c.canvas);
    }
  }
  // A zero divisor must throw, not return an infinity.
  EXPECT_THROW(zoom::CanvasMapping(100.0f, 0.0f), rt::RuntimeError);
}

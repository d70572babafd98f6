// Checks of the loaded pictures against independent decoders' images, as
// GoogleTest assertions with a message that names what differs.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "runtime/loader/picture_loader.h"

namespace ffx {

// The loaded region against the top-left of `ref`: same full size, alpha
// within `tolerance`, and colours premultiplied by their alpha within
// `tolerance` (so that a transparent pixel's colour does not count).
::testing::AssertionResult SameRgba(const rt::Picture& p, const QImage& ref, int tolerance = 0,
                                    rt::LoadRegion region = {});
// Loads `path` and compares it so; the message names what failed.
::testing::AssertionResult LoadsAs(const std::string& path, const QImage& ref, int tolerance = 0,
                                   rt::LoadRegion region = {});
// The region of a small load equals the top-left of a whole-picture load.
::testing::AssertionResult RegionMatchesFull(const std::string& path, rt::LoadRegion region);

}  // namespace ffx

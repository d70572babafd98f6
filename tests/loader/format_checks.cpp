/*
 * Compares loaded pictures with a reference image or with a second load of the same file. LoadsAs
 * loads and hands its picture to SameRgba, while RegionMatchesFull needs no reference. Both turn a
 * load's exception into a failed assertion naming the path.
 */
#include "loader/format_checks.h"

#include <algorithm>
#include <exception>

#include "loader/test_util.h"

namespace ffx {

::testing::AssertionResult SameRgba(const rt::Picture& p, const QImage& ref, int tolerance,
                                    rt::LoadRegion region) {
  return lt::ComparePixels(p, ref, region, tolerance, 0, "reference");
}

::testing::AssertionResult LoadsAs(const std::string& path, const QImage& ref, int tolerance,
                                   rt::LoadRegion region) {
  rt::PicturePtr p;
  try {
    p = rt::LoadPicture(path, region);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << path << ": load failed: " << e.what();
  }
  auto r = SameRgba(*p, ref, tolerance, region);
  if (!r) return ::testing::AssertionFailure() << path << ": " << r.message();
  return r;
}

::testing::AssertionResult RegionMatchesFull(const std::string& path, rt::LoadRegion region) {
  rt::PicturePtr full, part;
  try {
    // The limit of 100000 a side stands in for the whole picture, so fixtures have to stay below
    // it.
    full = rt::LoadPicture(path, {100000, 100000});
    part = rt::LoadPicture(path, region);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << path << ": load failed: " << e.what();
  }
  // A region may exceed the picture: 64x64 asked of a 40x100 picture must come back as 40x64.
  const int rw = std::min(region.width, full->width), rh = std::min(region.height, full->height);
  if (part->width != full->width || part->height != full->height || part->region.width != rw ||
      part->region.height != rh)
    return ::testing::AssertionFailure() << path << ": sizes differ";
  // Counting every mismatch shows whether one pixel or a whole area is off. Colours under zero
  // alpha are ignored.
  int bad = 0;
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x)
      if (part->Alpha(x, y) != full->Alpha(x, y) ||
          (part->Alpha(x, y) > 0 && part->region.at(x, y) != full->region.at(x, y)))
        ++bad;
  if (bad)
    return ::testing::AssertionFailure()
           << path << ": " << bad << " pixels of " << rw << "x" << rh << " differ";
  return ::testing::AssertionSuccess();
}

}  // namespace ffx

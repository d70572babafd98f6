#include "loader/format_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace ffx {

::testing::AssertionResult SameRgba(const rt::Picture& p, const QImage& refIn, int tolerance,
                                    rt::LoadRegion region) {
  if (refIn.isNull()) return ::testing::AssertionFailure() << "reference is null";
  const QImage ref = refIn.convertToFormat(QImage::Format_ARGB32);
  if (p.width != ref.width() || p.height != ref.height())
    return ::testing::AssertionFailure()
           << "size " << p.width << "x" << p.height << " vs " << ref.width() << "x" << ref.height();
  const int rw = std::min(region.width, ref.width()), rh = std::min(region.height, ref.height());
  if (p.region.width != rw || p.region.height != rh)
    return ::testing::AssertionFailure() << "region " << p.region.width << "x" << p.region.height;
  int bad = 0;
  std::string first;
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      const QRgb q = ref.pixel(x, y);
      const rt::Color c = p.region.at(x, y);
      const int a = p.Alpha(x, y), qa = qAlpha(q);
      auto pre = [](int v, int al) { return (v * al + 127) / 255; };
      const bool ok = std::abs(a - qa) <= tolerance &&
                      std::abs(pre(rt::RedOf(c), a) - pre(qRed(q), qa)) <= tolerance &&
                      std::abs(pre(rt::GreenOf(c), a) - pre(qGreen(q), qa)) <= tolerance &&
                      std::abs(pre(rt::BlueOf(c), a) - pre(qBlue(q), qa)) <= tolerance;
      if (!ok && bad++ == 0) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "first at (%d,%d): ours %06X alpha %d, reference %08X", x, y,
                      c, a, q);
        first = buf;
      }
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ; " << first;
  return ::testing::AssertionSuccess();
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
    full = rt::LoadPicture(path, {100000, 100000});
    part = rt::LoadPicture(path, region);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << path << ": load failed: " << e.what();
  }
  const int rw = std::min(region.width, full->width), rh = std::min(region.height, full->height);
  if (part->width != full->width || part->height != full->height || part->region.width != rw ||
      part->region.height != rh)
    return ::testing::AssertionFailure() << path << ": sizes differ";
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

// Shared helpers of the loader tests: a temporary folder and the comparison
// of a loaded region with Qt's full decode.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <string>

#include "runtime/loader/picture_loader.h"

namespace lt {

inline std::string TempDir() {
  static const std::string dir = [] {
    auto d = std::filesystem::temp_directory_path() /
             ("quillet_loader_tests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d.string();
  }();
  return dir;
}

inline std::string TempPath(const std::string& name) {
  return TempDir() + "/" + name;
}

// Removes the temporary folder when the test program ends.
class TempDirCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(TempDir(), ec);
  }
};

// The region of `p` against the top-left of `ref`: same full size, pixels
// with alpha below 128 transparent, the others opaque with the same colour.
inline ::testing::AssertionResult SameAsImage(const rt::Picture& p, const QImage& refIn,
                                              rt::LoadRegion region = {}) {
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
      const bool transparent = qAlpha(q) < 128;
      bool ok;
      if (transparent)
        ok = !p.isOpaque(x, y);
      else
        ok = p.isOpaque(x, y) && p.region.at(x, y) == rt::RGB(qRed(q), qGreen(q), qBlue(q));
      if (!ok) {
        if (bad++ == 0) {
          char buf[160];
          std::snprintf(buf, sizeof buf, "first at (%d,%d): ours %06X%s, Qt %08X", x, y,
                        p.region.at(x, y), p.isOpaque(x, y) ? "" : " transparent", q);
          first = buf;
        }
      }
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ; " << first;
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameAsQt(const std::string& path, rt::LoadRegion region = {}) {
  QImage ref(QString::fromStdString(path));
  if (ref.isNull()) return ::testing::AssertionFailure() << "Qt cannot read " << path;
  rt::PicturePtr p;
  try {
    p = rt::LoadPicture(path, region);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "load failed: " << e.what();
  }
  return SameAsImage(*p, ref, region);
}

}  // namespace lt

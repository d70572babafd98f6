// Shared helpers of the loader tests: a temporary folder and the comparison
// of a loaded region with Qt's full decode.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/fixtures.h"
#include "runtime/errors.h"
#include "runtime/loader/loader_internal.h"
#include "runtime/loader/picture_loader.h"

namespace lt {

// The tests' scratch folder, made under TMPDIR at its first use and removed
// with everything in it when the test program ends.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillet_loader_tests_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: " + pattern);
    path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string path;
};

inline std::string TempDir() {
  static const ScratchDir dir;
  return dir.path;
}

inline std::string TempPath(const std::string& name) {
  return TempDir() + "/" + name;
}

// Writes a file into the temporary folder; returns its path.
inline std::string Save(const fx::Bytes& b, const std::string& name) {
  const std::string path = TempPath(name);
  fx::WriteFile(path, b);
  return path;
}

// Writes a picture with Qt's writer for `format` into the temporary folder;
// returns its path.
inline std::string SaveQt(const QImage& img, const std::string& name, const char* format,
                          int quality = -1, bool progressive = false) {
  const std::string path = TempPath(name);
  QImageWriter w(QString::fromStdString(path), format);
  if (quality >= 0) w.setQuality(quality);
  if (progressive) w.setProgressiveScanWrite(true);
  EXPECT_TRUE(w.write(img)) << w.errorString().toStdString();
  return path;
}

// Copies a fixture as a fuzz seed of `target` where QUILLET_WRITE_CORPUS
// names a folder.
inline void Seed(const std::string& target, const std::string& path) {
  const char* dir = std::getenv("QUILLET_WRITE_CORPUS");
  if (!dir) return;
  const auto to = std::filesystem::path(dir) / target;
  std::filesystem::create_directories(to);
  std::filesystem::copy_file(path, to / std::filesystem::path(path).filename(),
                             std::filesystem::copy_options::overwrite_existing);
}

// What a load ends with: its message, or kLoaded.
inline constexpr const char* kLoaded = "(loaded)";
template <typename F>
std::string Outcome(F&& load) {
  try {
    load();
  } catch (const rt::RuntimeError& e) {
    return e.what();
  }
  return kLoaded;
}
inline std::string LoadError(const std::string& path) {
  return Outcome([&] { rt::LoadPicture(path); });
}
inline std::string DecodeError(const fx::Bytes& b) {
  return Outcome([&] { rt::DecodePicture(b); });
}

// Decodes every prefix of a file, the empty one included: each either loads
// or fails with one of the loader's messages, and nothing else escapes.
inline ::testing::AssertionResult EveryPrefixLoadsOrFailsWithAMessage(
    const std::vector<std::uint8_t>& file) {
  for (std::size_t n = 0; n < file.size(); ++n) {
    const std::vector<std::uint8_t> cut(file.begin(),
                                        file.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      rt::DecodePicture(cut);
    } catch (const rt::RuntimeError& e) {
      const std::string what = e.what();
      bool known = false;
      for (const char* m : rt::loader::msg::kAll) known = known || what == m;
      if (!known)
        return ::testing::AssertionFailure()
               << "the first " << n << " bytes fail with \"" << what << "\"";
    } catch (const std::exception& e) {
      return ::testing::AssertionFailure() << "the first " << n << " bytes throw " << e.what();
    }
  }
  return ::testing::AssertionSuccess();
}

// The region of `p` against the top-left of `ref`: same full size, the same
// alpha, and the same colour where both are opaque, each within `tolerance`.
// Partly transparent pixels compare premultiplied (so that a transparent
// pixel's colour does not count), within `partialSlack` more. `refName`
// names the reference in the message.
inline ::testing::AssertionResult ComparePixels(const rt::Picture& p, const QImage& refIn,
                                                rt::LoadRegion region, int tolerance,
                                                int partialSlack, const char* refName) {
  if (refIn.isNull()) return ::testing::AssertionFailure() << "reference is null";
  const QImage ref = refIn.convertToFormat(QImage::Format_ARGB32);
  if (p.width != ref.width() || p.height != ref.height())
    return ::testing::AssertionFailure()
           << "size " << p.width << "x" << p.height << " vs " << ref.width() << "x" << ref.height();
  const int rw = std::min(region.width, ref.width()), rh = std::min(region.height, ref.height());
  if (p.region.width != rw || p.region.height != rh)
    return ::testing::AssertionFailure() << "region " << p.region.width << "x" << p.region.height;
  auto near = [&](int a, int b) { return std::abs(a - b) <= tolerance; };
  int bad = 0;
  std::string first;
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x) {
      const QRgb q = ref.pixel(x, y);
      const rt::Color c = p.region.at(x, y);
      const int a = p.Alpha(x, y);
      bool ok = near(a, qAlpha(q));
      if (ok && a == 255 && qAlpha(q) == 255) {
        ok = near(rt::RedOf(c), qRed(q)) && near(rt::GreenOf(c), qGreen(q)) &&
             near(rt::BlueOf(c), qBlue(q));
      } else if (ok) {
        auto pm = [&](int v, int alpha) { return (v * alpha + 127) / 255; };
        auto close = [&](int v, int w) {
          return std::abs(pm(v, a) - pm(w, qAlpha(q))) <= tolerance + partialSlack;
        };
        ok = close(rt::RedOf(c), qRed(q)) && close(rt::GreenOf(c), qGreen(q)) &&
             close(rt::BlueOf(c), qBlue(q));
      }
      if (!ok && bad++ == 0) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "first at (%d,%d): ours %06X alpha %d, %s %08X", x, y, c, a,
                      refName, q);
        first = buf;
      }
    }
  if (bad) return ::testing::AssertionFailure() << bad << " pixels differ; " << first;
  return ::testing::AssertionSuccess();
}

// The comparison with Qt's decode: partly transparent pixels within one more
// level, since Qt's icon reader goes through premultiplied colours and loses
// the low bits of faint pixels, which no background shows.
inline ::testing::AssertionResult SameAsImage(const rt::Picture& p, const QImage& refIn,
                                              rt::LoadRegion region = {}, int tolerance = 0) {
  return ComparePixels(p, refIn, region, tolerance, 1, "Qt");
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

// The memory one call of `load` adds at its peak, in KiB, or -1 if it could
// not be measured. The load runs in a child process of its own, so that what
// the tests did before does not count: the child's peak resident size less
// its resident size at the start. A load that throws is measured all the
// same.
inline long PeakKiBOfLoad(const std::function<void()>& load) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    long startKiB = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmRSS:", 0) == 0) startKiB = std::stol(line.substr(6));
    try {
      load();
    } catch (...) {
    }
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const long grewKiB = u.ru_maxrss - startKiB;
    const bool sent = ::write(fds[1], &grewKiB, sizeof grewKiB) == sizeof grewKiB;
    ::_exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  long grewKiB = -1;
  const bool got = child > 0 && ::read(fds[0], &grewKiB, sizeof grewKiB) == sizeof grewKiB;
  ::close(fds[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? grewKiB : -1;
}

}  // namespace lt

// One load of one file by one method, then the process's peak resident set
// size in KiB on standard output. The benchmark runs it once per file and
// method, so that each figure is a fresh process's.
//
//   quillet_loader_peak none|loader|qimage|clip FILE
#include <sys/resource.h>

#include <QImage>
#include <QImageReader>
#include <QRect>
#include <cstdio>
#include <cstring>

#include "runtime/loader/picture_loader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s none|loader|qimage|clip FILE\n", argv[0]);
    return 2;
  }
  const char* method = argv[1];
  const char* file = argv[2];
  bool ok = true;
  // Qt's image plugins are found the same way in every run, "none" included.
  (void)QImageReader::supportedImageFormats();
  if (std::strcmp(method, "loader") == 0) {
    try {
      ok = rt::LoadPicture(file) != nullptr;
    } catch (const std::exception&) {
      ok = false;
    }
  } else if (std::strcmp(method, "qimage") == 0) {
    QImage img;
    ok = img.load(QString::fromLocal8Bit(file));
  } else if (std::strcmp(method, "clip") == 0) {
    QImageReader reader(QString::fromLocal8Bit(file));
    reader.setAllocationLimit(0);
    reader.setClipRect(QRect(0, 0, 71, 61));
    ok = !reader.read().isNull();
  } else if (std::strcmp(method, "none") != 0) {
    std::fprintf(stderr, "unknown method %s\n", method);
    return 2;
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  std::printf("%ld\n", u.ru_maxrss);
  return ok ? 0 : 1;
}

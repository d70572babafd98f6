// Writes the icon theme's files from the program's own icon drawing: a PNG
// for each size and the scalable SVG, under the folder given (default: the
// current one), as <folder>/hicolor/<size>x<size>/apps/<id>.png and
// <folder>/hicolor/scalable/apps/<id>.svg. scripts/icons renews them. The
// sizes are the build's list (data/icons/sizes.cmake).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "desktop/icon.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const QString id = QString::fromLatin1(desktop::kApplicationId);
  for (int size : {QUILLET_ICON_SIZES}) {
    const QString dir = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
    const QString path = QStringLiteral("%1/%2.png").arg(dir, id);
    if (!QDir().mkpath(dir) || !desktop::MakeIcon(size).save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  const QString dir = root + QStringLiteral("/hicolor/scalable/apps");
  QFile svg(QStringLiteral("%1/%2.svg").arg(dir, id));
  if (!QDir().mkpath(dir) || !svg.open(QIODevice::WriteOnly) ||
      svg.write(desktop::MakeIconSvg()) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  return 0;
}

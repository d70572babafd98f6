#include "desktop/application.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

#include "desktop/dialog_host.h"
#include "desktop/widgets.h"
#include "runtime/color.h"
#include "runtime/screen.h"

namespace desktop {

void PrepareApplication(QApplication& app) {
  const QPalette pal = app.palette();
  rt::Palette().windowBackground = FromQColor(pal.color(QPalette::Base));
  rt::Palette().windowText = FromQColor(pal.color(QPalette::Text));
  rt::Palette().buttonFace = FromQColor(pal.color(QPalette::Window));

  // Twips are 1/1440 inch of the display's logical resolution.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const qreal dpiX = screen->logicalDotsPerInchX();
    const qreal dpiY = screen->logicalDotsPerInchY();
    if (dpiX > 0) rt::Screen().TwipsPerPixelX = static_cast<float>(1440.0 / dpiX);
    if (dpiY > 0) rt::Screen().TwipsPerPixelY = static_cast<float>(1440.0 / dpiY);
  }

  // A small, narrow sans serif, as the compact layout was made for; the
  // desktop's own sans serif where none of these is installed.
  QFont font = app.font();
  font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arial"), font.family()});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(7.5);
  app.setFont(font);

  InstallGermanTranslations(app);
  app.setWindowIcon(QIcon(QPixmap::fromImage(MakeIcon())));
}

QImage MakeIcon() {
  // A magnified 4 x 4 pixel picture on a grey frame, with a red and a dark
  // blue stroke: the editor's two painting colours.
  QImage icon(32, 32, QImage::Format_Indexed8);
  QVector<QRgb> table(256);
  for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);  // greys
  table[1] = qRgb(0xFF, 0x00, 0x00);
  table[2] = qRgb(0x00, 0x00, 0xC0);
  table[3] = qRgb(0x00, 0xFF, 0x00);
  icon.setColorTable(table);
  icon.fill(128);
  static constexpr int kCells[4][4] = {
      {1, 255, 255, 2},
      {255, 1, 2, 255},
      {255, 2, 1, 255},
      {2, 3, 3, 1},
  };
  for (int y = 2; y < 30; ++y) {
    for (int x = 2; x < 30; ++x) {
      const int cx = (x - 2) / 7, cy = (y - 2) / 7;
      const bool grid = (x - 2) % 7 == 6 || (y - 2) % 7 == 6;
      icon.setPixel(x, y, grid ? 192 : kCells[cy][cx]);
    }
  }
  return icon;
}

}  // namespace desktop

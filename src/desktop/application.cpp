#include "desktop/application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QScreen>
#include <QSocketNotifier>
#include <cerrno>

#include "desktop/dialog_host.h"
#include "desktop/widgets.h"
#include "runtime/color.h"

namespace desktop {

DesktopPlatform::DesktopPlatform() {
  const QPalette pal = QGuiApplication::palette();
  palette.windowBackground = FromQColor(pal.color(QPalette::Base));
  palette.windowText = FromQColor(pal.color(QPalette::Text));
  palette.buttonFace = FromQColor(pal.color(QPalette::Window));

  // Twips are 1/1440 inch of the display's logical resolution.
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    const qreal dpiX = primary->logicalDotsPerInchX();
    const qreal dpiY = primary->logicalDotsPerInchY();
    if (dpiX > 0) screen.TwipsPerPixelX = static_cast<float>(1440.0 / dpiX);
    if (dpiY > 0) screen.TwipsPerPixelY = static_cast<float>(1440.0 / dpiY);
  }
}

namespace {

// The window's icon, drawn when the window system first asks for it (as the
// window is made), not before, and handed out as drawn.
class WindowIconEngine final : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    if (icon_.isNull()) icon_ = QPixmap::fromImage(MakeIcon());
    if (size == icon_.size()) return icon_;
    // A size of the icon theme is drawn for that size, any other scaled.
    const QImage drawn = MakeIcon(size.width());
    if (!drawn.isNull() && size.width() == size.height()) return QPixmap::fromImage(drawn);
    return icon_.scaled(size, Qt::KeepAspectRatio, Qt::FastTransformation);
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    return kSize.scaled(size, Qt::KeepAspectRatio).boundedTo(size);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {kSize}; }
  QIconEngine* clone() const override { return new WindowIconEngine; }

 private:
  static constexpr QSize kSize{32, 32};
  QPixmap icon_;
};

}  // namespace

void PrepareApplication(QApplication& app) {
  // A small, narrow sans serif, as the compact layout was made for; the
  // desktop's own sans serif where none of these is installed. Nimbus Sans
  // comes as OpenType (foundry UKWN in the URW package) and as Type 1 files
  // of the same design; the OpenType ones open and render in a fraction of
  // the time, so they are asked for first.
  QFont font = app.font();
  font.setFamilies({QStringLiteral("Nimbus Sans [UKWN]"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), font.family()});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(7.5);
  app.setFont(font);

  InstallGermanTranslations(app);
  // No pixmap cache: its upkeep wakes the process every 10 to 30 seconds for
  // as long as it holds anything, and the style puts every button and frame
  // it draws there, so that the idle window would go on waking for a minute
  // after each repaint. A button then takes about 45 instead of 15 µs to
  // draw, when it changes.
  QPixmapCache::setCacheLimit(0);
  app.setWindowIcon(QIcon(new WindowIconEngine));
  // The X11 window class comes from the application name; Wayland
  // compositors find the entry, and with it the icon, by the desktop file
  // name. No display name is set: it would be appended to the caption.
  QCoreApplication::setApplicationName(QString::fromLatin1(kWindowClass));
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
}

namespace {

// The signal handler only writes a byte into this pipe; the event loop reads
// it and closes the windows outside the signal's context.
int terminationPipe[2] = {-1, -1};

void OnTermination(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void CloseOnTermination(QApplication& app) {
  if (terminationPipe[0] >= 0) return;
  if (::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
    char byte;
    while (::read(terminationPipe[0], &byte, 1) > 0) {
    }
    // An open dialog closes as cancelled, then the window; exit() also ends
    // a dialog's own event loop, so the program ends even from inside one.
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
  });
  struct sigaction action = {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

// The icon: a magnified 4 x 4 pixel picture on a grey frame, with a red and a
// dark blue stroke (the editor's two painting colours) crossing over green.
// Every size places its frame, cells and grid lines on whole pixels, so that
// each is as crisp as the 32-pixel one.
namespace {

constexpr int kCells[4][4] = {
    {1, 255, 255, 2},
    {255, 1, 2, 255},
    {255, 2, 1, 255},
    {2, 3, 3, 1},
};
constexpr int kFrameGrey = 128;
constexpr int kGridGrey = 192;

// Per size: frame width, cell width and grid line width, with
// size = 2 * frame + 4 * (cell + line). The line follows each cell.
struct IconGeometry {
  int size, frame, cell, line;
};
constexpr IconGeometry kGeometries[] = {
    {16, 2, 3, 0}, {22, 1, 4, 1},  {24, 2, 4, 1},   {32, 2, 6, 1},
    {48, 4, 9, 1}, {64, 4, 12, 2}, {128, 4, 27, 3}, {256, 8, 54, 6},
};

QVector<QRgb> IconColors() {
  QVector<QRgb> table(256);
  for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);  // greys
  table[1] = qRgb(0xFF, 0x00, 0x00);
  table[2] = qRgb(0x00, 0x00, 0xC0);
  table[3] = qRgb(0x00, 0xFF, 0x00);
  return table;
}

}  // namespace

QImage MakeIcon() {
  return MakeIcon(32);
}

QImage MakeIcon(int size) {
  const IconGeometry* g = nullptr;
  for (const IconGeometry& candidate : kGeometries)
    if (candidate.size == size) g = &candidate;
  if (!g) return {};
  QImage icon(size, size, QImage::Format_Indexed8);
  icon.setColorTable(IconColors());
  icon.fill(kFrameGrey);
  const int pitch = g->cell + g->line;
  for (int y = g->frame; y < size - g->frame; ++y) {
    for (int x = g->frame; x < size - g->frame; ++x) {
      const int cx = (x - g->frame) / pitch, cy = (y - g->frame) / pitch;
      const bool grid = (x - g->frame) % pitch >= g->cell || (y - g->frame) % pitch >= g->cell;
      icon.setPixel(x, y, grid ? kGridGrey : kCells[cy][cx]);
    }
  }
  return icon;
}

QByteArray MakeIconSvg() {
  // Drawn on the 32-pixel geometry; crispEdges keeps the cells sharp at any
  // scale the desktop renders it.
  const IconGeometry& g = kGeometries[3];
  const QVector<QRgb> colors = IconColors();
  auto hex = [&](int index) { return QColor(colors[index]).name().toLatin1(); };
  const int pitch = g.cell + g.line, inner = 4 * pitch;
  QByteArray svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
      "viewBox=\"0 0 32 32\" shape-rendering=\"crispEdges\">\n";
  svg += "  <rect width=\"32\" height=\"32\" fill=\"" + hex(kFrameGrey) + "\"/>\n";
  svg += "  <rect x=\"" + QByteArray::number(g.frame) + "\" y=\"" + QByteArray::number(g.frame) +
         "\" width=\"" + QByteArray::number(inner) + "\" height=\"" + QByteArray::number(inner) +
         "\" fill=\"" + hex(kGridGrey) + "\"/>\n";
  for (int cy = 0; cy < 4; ++cy) {
    for (int cx = 0; cx < 4; ++cx) {
      svg += "  <rect x=\"" + QByteArray::number(g.frame + cx * pitch) + "\" y=\"" +
             QByteArray::number(g.frame + cy * pitch) + "\" width=\"" + QByteArray::number(g.cell) +
             "\" height=\"" + QByteArray::number(g.cell) + "\" fill=\"" + hex(kCells[cy][cx]) +
             "\"/>\n";
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace desktop

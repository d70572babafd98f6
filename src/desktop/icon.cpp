#include "desktop/icon.h"

#include <QColor>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace desktop {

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

namespace {

// Draws the icon when the window system first asks for it (as the window is
// made).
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

QIcon WindowIcon() {
  return QIcon(new WindowIconEngine);
}

}  // namespace desktop

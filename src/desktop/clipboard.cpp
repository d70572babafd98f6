// Copy and Paste: what the main window's copy and paste keys move.
#include "desktop/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "desktop/local_files.h"
#include "desktop/main_window.h"
#include "desktop/widgets.h"

namespace desktop {

const QStringList kPastedPictureTypes = {
    QStringLiteral("image/png"),  QStringLiteral("image/bmp"),  QStringLiteral("image/x-bmp"),
    QStringLiteral("image/gif"),  QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"),
    QStringLiteral("image/webp"),
};

QImage CanvasImage(const window::frmQuillet& form) {
  return ToQImage(form.Picture1.Image()->region);
}

rt::PicturePtr PictureOfImage(const QImage& image, int width, int height) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  auto picture = std::make_shared<rt::Picture>();
  picture->width = argb.width();
  picture->height = argb.height();
  const int w = std::clamp(std::min(argb.width(), width), 0, argb.width());
  const int h = std::clamp(std::min(argb.height(), height), 0, argb.height());
  picture->region = rt::Bitmap(w, h);
  std::vector<std::uint8_t> alpha(picture->region.pixels.size());
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      // A fully transparent pixel keeps no colour, as the loader gives it.
      const int a = qAlpha(row[x]);
      picture->region.at(x, y) = a == 0 ? 0 : rt::RGB(qRed(row[x]), qGreen(row[x]), qBlue(row[x]));
      alpha[picture->region.index(x, y)] = static_cast<std::uint8_t>(a);
    }
  }
  if (!std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a == 255; }))
    picture->alpha = std::move(alpha);
  return picture;
}

void MainWindow::Copy() {
  QGuiApplication::clipboard()->setImage(CanvasImage(form_), QClipboard::Clipboard);
}

void MainWindow::Paste(const QMimeData* data) {
  if (!data) return;
  // Picture bytes of a type the loader reads, decoded by it from memory.
  const QStringList offered = data->formats();
  for (const QString& type : kPastedPictureTypes) {
    if (!offered.contains(type)) continue;
    const QByteArray bytes = data->data(type);
    if (bytes.isEmpty()) continue;
    form_.PictureBytesPasted(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())));
    SyncAll();
    return;
  }
  // A picture in no byte type of ours: Qt decodes it.
  if (data->hasImage()) {
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (!image.isNull()) {
      form_.PicturePasted(
          PictureOfImage(image, form_.Picture1.PixelWidth(), form_.Picture1.PixelHeight()));
      SyncAll();
    }
    return;
  }
  // One local file: opened as a dropped one.
  if (const auto file = OneLocalFile(data)) OpenDroppedFile(*file);
}

}  // namespace desktop

// The canvas picture as the clipboard takes it, and a paste on its way.
#include "desktop/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "desktop/bitmap_image.h"
#include "desktop/x11_clipboard.h"

namespace desktop {

const QStringList kPastedPictureTypes = {
    QStringLiteral("image/png"),  QStringLiteral("image/bmp"),  QStringLiteral("image/x-bmp"),
    QStringLiteral("image/gif"),  QStringLiteral("image/jpeg"), QStringLiteral("image/tiff"),
    QStringLiteral("image/webp"),
};

namespace {

constexpr char kTooLarge[] =
    "Das Bild aus der Zwischenablage kann nicht geladen werden.\n"
    "Es ist größer als 256 MiB.";
static_assert(kMaxPastedBytes == 256ull << 20, "the message names the bound");
constexpr char kNoAnswer[] = "Die Zwischenablage antwortet nicht.";

// The types a paste takes from another program's clipboard, in the order
// Paste looks at them: picture bytes of the loader's types, of Qt's other
// image types, then a list of files.
const std::vector<X11ClipboardReader::Wanted>& WantedTypes() {
  static const std::vector<X11ClipboardReader::Wanted> wanted = [] {
    std::vector<X11ClipboardReader::Wanted> types;
    for (const QString& type : kPastedPictureTypes)
      types.push_back({type.toLatin1(), kMaxPastedBytes});
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
      if (!kPastedPictureTypes.contains(QLatin1String(type)))
        types.push_back({type, kMaxPastedBytes});
    types.push_back({"text/uri-list", kMaxPastedListBytes});
    types.push_back({"x-special/gnome-copied-files", kMaxPastedListBytes});
    return types;
  }();
  return wanted;
}

}  // namespace

QImage CanvasImage(const window::frmQuillet& form) {
  return ToQImage(form.Canvas().Image()->region);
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

ClipboardPaste::ClipboardPaste(Hooks hooks) : hooks_(std::move(hooks)) {}

ClipboardPaste::~ClipboardPaste() {
  Watch(false);
}

bool ClipboardPaste::Pending() const {
  return arrived_ || (reader_ && reader_->Pending());
}

void ClipboardPaste::Key() {
  if (Pending()) {
    GiveUp();
    return;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!readerTried_) {
    readerTried_ = true;
    reader_ = X11ClipboardReader::Open();
  }
  // This program's own copy, and platforms that read no X11 clipboard, as
  // Qt gives them.
  if (!reader_ || reader_->OwnedByThisProgram()) {
    hooks_.paste(clipboard->mimeData(QClipboard::Clipboard));
    return;
  }
  reader_->Start(WantedTypes(), [this](X11ClipboardReader::Result result) {
    switch (result.outcome) {
      case X11ClipboardReader::Outcome::Fetched:
        Arrived(std::move(result.type), std::move(result.bytes));
        break;
      case X11ClipboardReader::Outcome::Nothing:
        break;
      case X11ClipboardReader::Outcome::TooLarge:
        hooks_.fail(QString::fromUtf8(kTooLarge));
        break;
      case X11ClipboardReader::Outcome::NoAnswer:
        hooks_.fail(QString::fromUtf8(kNoAnswer));
        break;
    }
    Watch(Pending());
  });
  Watch(Pending());
}

void ClipboardPaste::GiveUp() {
  if (reader_) reader_->Cancel();
  arrived_.reset();
  Watch(false);
}

void ClipboardPaste::Arrived(QByteArray type, QByteArray bytes) {
  arrived_ = std::make_unique<QMimeData>();
  if (kPastedPictureTypes.contains(QLatin1String(type)) || !type.startsWith("image/"))
    arrived_->setData(QString::fromLatin1(type), bytes);
  else  // another image type: Qt decodes it, as its clipboard would
    arrived_->setImageData(QImage::fromData(bytes));
  ApplyArrived();
}

void ClipboardPaste::ApplyArrived() {
  // A paste waits for the end of a stroke, which it would otherwise join.
  if (!arrived_ || hooks_.held()) return;
  const std::unique_ptr<QMimeData> data = std::move(arrived_);
  Watch(false);
  hooks_.paste(data.get());
}

// While a paste is pending: Escape in the window gives it up, and a
// released mouse button lets one that has arrived in.
void ClipboardPaste::Watch(bool on) {
  if (on == watching_) return;
  watching_ = on;
  if (on)
    qApp->installEventFilter(this);
  else
    qApp->removeEventFilter(this);
}

bool ClipboardPaste::eventFilter(QObject* watched, QEvent* e) {
  // The override comes first, and alone where a shortcut takes the key.
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(e);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (key->key() == Qt::Key_Escape && widget && widget->window() == hooks_.window) GiveUp();
  } else if (e->type() == QEvent::MouseButtonRelease && arrived_) {
    // After the release has been handled.
    QMetaObject::invokeMethod(
        this, [this] { ApplyArrived(); }, Qt::QueuedConnection);
  }
  return false;
}

}  // namespace desktop

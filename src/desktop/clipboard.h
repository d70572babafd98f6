// The canvas picture to and from the system clipboard.
#pragma once

#include <QImage>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/picture.h"
#include "window/frm_quillet.h"

class QMimeData;
class QWidget;

namespace desktop {

// The types of picture bytes a paste decodes with the editor's own loader,
// in the order they are preferred when the clipboard offers several.
extern const QStringList kPastedPictureTypes;

// Exactly the pixels the canvas shows, opaque: what Copy puts on the
// clipboard.
QImage CanvasImage(const window::frmQuillet& form);

// A picture that the clipboard holds only as Qt's image type, as the loader
// gives a file's: its full size, and its top-left `width` x `height` region
// with alpha.
rt::PicturePtr PictureOfImage(const QImage& image, int width, int height);

// The most bytes a paste takes of a picture on another program's
// clipboard: 256 MiB. The loader reads no more than that through a stream
// (`kMaxStreamBytes`), and Qt holds no image above 256 MB (its allocation
// limit), so that no Qt program offers a picture larger than this even as
// an uncompressed BMP; a 192 MB BMP (8000 x 6000 at 32 bits) pastes.
inline constexpr std::uint64_t kMaxPastedBytes = 256ull << 20;
// The most bytes a paste takes of a list of files: one file's URI is a few
// kilobytes at most, and a longer list names several, which a paste ignores.
inline constexpr std::uint64_t kMaxPastedListBytes = 1ull << 20;

class X11ClipboardReader;

// What the paste keys start: the clipboard's picture or file, pasted at
// once where this program holds the clipboard, on a platform that reads it
// in-process, or where its owner answers promptly; otherwise when it has
// arrived, while the window takes input as always. A second paste key or
// Escape gives up a paste on its way.
class ClipboardPaste final : public QObject {
 public:
  struct Hooks {
    QWidget* window;                              // whose Escape gives a paste up
    std::function<void(const QMimeData*)> paste;  // what arrived, pasted
    std::function<void(const QString&)> fail;     // a paste failed
    std::function<bool()> held;                   // a mouse button is held over the zoom view
  };
  explicit ClipboardPaste(Hooks hooks);
  ~ClipboardPaste() override;

  // The paste key.
  void Key();
  // Gives up the paste on its way, if any.
  void GiveUp();
  // Whether a paste is on its way, or has arrived and waits for the mouse
  // buttons to be released.
  bool Pending() const;
  bool WaitsForRelease() const { return arrived_ != nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Arrived(QByteArray type, QByteArray bytes);
  void ApplyArrived();
  void Watch(bool on);

  Hooks hooks_;
  std::unique_ptr<X11ClipboardReader> reader_;  // made at the first paste
  bool readerTried_ = false;
  std::unique_ptr<QMimeData> arrived_;
  bool watching_ = false;
};

}  // namespace desktop

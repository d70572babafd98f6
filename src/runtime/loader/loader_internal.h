// Inner parts of the picture loader: byte sources, the German messages, size
// limits, the region being filled, and the decoders of each format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/color.h"
#include "runtime/errors.h"
#include "runtime/loader/picture_loader.h"
#include "runtime/picture.h"

namespace rt::loader {

// The messages, one per reason. The caller adds the file name.
namespace msg {
inline constexpr const char* kNotFound = "Die Datei wurde nicht gefunden.";
inline constexpr const char* kIsFolder = "Das ist ein Ordner, keine Datei.";
inline constexpr const char* kNotAFile = "Das ist keine gewöhnliche Datei.";
inline constexpr const char* kUnreadable = "Die Datei kann nicht gelesen werden.";
inline constexpr const char* kEmpty = "Die Datei ist leer.";
inline constexpr const char* kTruncated = "Die Datei ist unvollständig.";
inline constexpr const char* kUnknownFormat = "Das Dateiformat wird nicht unterstützt.";
inline constexpr const char* kUnsupportedVariant =
    "Diese Variante des Dateiformats wird nicht unterstützt.";
inline constexpr const char* kDamaged = "Die Datei ist beschädigt.";
inline constexpr const char* kBadSize = "Die Bildgröße ist ungültig.";
inline constexpr const char* kTooLarge = "Das Bild ist zu groß.";
inline constexpr const char* kBadName = "Der Dateiname ist ungültig.";
// Every message above, for checks that a failure gives one of them.
inline constexpr const char* kAll[] = {kNotFound, kIsFolder,  kNotAFile,      kUnreadable,
                                       kEmpty,    kTruncated, kUnknownFormat, kUnsupportedVariant,
                                       kDamaged,  kBadSize,   kTooLarge,      kBadName};
}  // namespace msg

// How LoadPicture opens a name once it has found a regular file there:
// open(2) for reading, non-blocking. Tests put their own in its place to
// count the opens or to swap the name between the check and the open.
extern int (*openForReading)(const char* name);

[[noreturn]] inline void Fail(const char* message) {
  throw RuntimeError(message);
}

// Limits on what a file may declare. Memory use never follows width x height;
// these only keep the work of formats that must be decoded whole (interlaced,
// RLE) and the row buffers (one row of the declared width) sane.
inline constexpr int kMaxSide = 100000;
inline constexpr std::uint64_t kMaxPixels = 1'000'000'000ull;
// Formats whose every pixel must pass through the decoder to reach the top
// rows (interlaced PNG and GIF, RLE bitmaps) are held to this many pixels:
// 64 million, what Qt's default allocation limit of 256 MB lets QImage hold.
// It bounds the time such a file may take, not the memory (which stays a few
// rows of the declared width).
inline constexpr std::uint64_t kMaxWholeDecodePixels = 64ull * 1024 * 1024;

// The most bytes one decoder reads through as a stream (past the region, to
// reach the end of the data); the load budget below stops it sooner.
inline constexpr std::uint64_t kMaxStreamBytes = 256ull << 20;

// What is wrong with a declared size, or nullptr: zero or negative is
// invalid, beyond the limits too large.
const char* SizeProblem(std::int64_t width, std::int64_t height, bool wholeDecode = false);
// Checks a declared size as SizeProblem judges it: for the parts of a file
// (a frame, a bitmap inside a metafile) that have a size of their own.
void CheckSize(std::int64_t width, std::int64_t height, bool wholeDecode = false);

// The reading and work one load may do, whatever the file declares: every
// byte read and every step of a walk through the file's structure draws on
// it, so that no file can hold the window. 64 MiB: more than any picture the
// canvas can show needs read through (a large progressive JPEG or interlaced
// GIF is a few MiB), little enough to be read in a fraction of a second.
inline constexpr std::uint64_t kLoadBudget = 64ull << 20;
// What each read costs on top of its bytes, so that a walk of tiny reads
// (one-byte blocks, a directory of empty entries) is bounded in steps too.
inline constexpr std::uint64_t kReadFee = 16;

// Random-access bytes: a file or a block of memory, or a window of another.
// One source serves one load and holds its budget.
class Source {
 public:
  Source() = default;
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  virtual ~Source() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to n bytes at offset; returns how many were read (short at end).
  // The bytes draw on the budget; once it is spent, reads come back empty.
  // Never throws, so that the decoding libraries may call it from C.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
    if (Exhausted()) return 0;
    const std::size_t k = Fetch(offset, buffer, Allowed(n));
    CountRead(k);
    return k;
  }

  // Whether a read has failed below (an I/O error); reads then come back
  // short, and the load fails as unreadable.
  virtual bool Failed() const { return false; }

  // Reads exactly n bytes or fails with "unvollständig" ("zu groß" once the
  // budget is spent).
  void ReadExact(std::uint64_t offset, void* buffer, std::size_t n);

  // Charges n units of work (directory entries, records or blocks walked)
  // against the load's budget; once it is spent the load fails with "zu
  // groß". Only for our own code: never call it from a callback of a decoding
  // library, through whose C frames no exception may pass. There, reads just
  // come back empty, and DecodeSource gives the message once the library has
  // returned.
  void Spend(std::uint64_t n) {
    Draw(n);
    if (Exhausted()) FailSpent();
  }
  // Charges n units as Spend does, but never throws, for the callbacks of a
  // decoding library: returns false once the budget is spent (the callback
  // then ends the library's work by the library's own error path).
  bool TrySpend(std::uint64_t n) noexcept {
    Draw(n);
    return !Exhausted();
  }
  // What is left of the budget, and whether it is spent.
  std::uint64_t Left() const {
    const std::uint64_t spent = owner_->spent_;
    return spent >= kLoadBudget ? 0 : kLoadBudget - spent;
  }
  bool Exhausted() const { return Left() == 0; }

 protected:
  // The bytes themselves, without accounting.
  virtual std::size_t Fetch(std::uint64_t offset, void* buffer, std::size_t n) = 0;
  // How much of a read of n bytes the budget lets through.
  virtual std::size_t Allowed(std::size_t n) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(n, Left()));
  }
  // Accounts for one read that handed out n bytes. A source that accounts
  // for its own reading below (a file read through a cache) overrides this.
  virtual void CountRead(std::uint64_t n) noexcept { Draw(kReadFee + n); }
  // Draws n units on this source's budget; never throws.
  void Draw(std::uint64_t n) noexcept { owner_->spent_ += std::min(n, kLoadBudget); }
  // A source that draws on the budget of `other` (and of the source that
  // one draws on).
  explicit Source(Source& other) : owner_(other.owner_) {}

 private:
  friend class SubSource;  // reads and counts on the source it windows
  [[noreturn]] static void FailSpent();
  Source* owner_ = this;  // the source that holds the budget this one draws on
  std::uint64_t spent_ = 0;

 public:
  bool Has(std::uint64_t offset, std::uint64_t n) const {
    return offset <= Size() && n <= Size() - offset;
  }
};

class MemorySource final : public Source {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  // The bytes handed out so far, windows of this source included: what a
  // load from memory has touched.
  std::uint64_t HandedOut() const { return handedOut_; }

 protected:
  std::size_t Fetch(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::uint64_t handedOut_ = 0;
};

// A source that reads and spends on another source's budget.
class OnBudgetOf : public Source {
 public:
  bool Failed() const override { return budget_.Failed(); }

 protected:
  explicit OnBudgetOf(Source& budget) : Source(budget), budget_(budget) {}
  Source& budget_;
};

// A window [offset, offset + size) of another source, clipped to its end. It
// reads and spends on the other source's budget. Made kEveryByte, each of its
// reads draws at least its bytes and fee on that budget, also where the
// other source charged less (a file whose cache held them): for a parse of
// ours that parts of a file may send over the same bytes again and again
// (TIFF strips or tiles that share their data).
class SubSource final : public OnBudgetOf {
 public:
  enum Charge { kAsBase, kEveryByte };
  SubSource(Source& base, std::uint64_t offset, std::uint64_t size, Charge charge = kAsBase);
  std::uint64_t Size() const override { return size_; }

 protected:
  std::size_t Fetch(std::uint64_t offset, void* buffer, std::size_t n) override;
  std::size_t Allowed(std::size_t n) const override { return budget_.Allowed(n); }
  void CountRead(std::uint64_t n) noexcept override;

 private:
  std::uint64_t offset_;
  std::uint64_t size_;
  Charge charge_;
  std::uint64_t leftBeforeRead_ = 0;  // the budget before the read being counted
};

// Bytes held in memory that a load reads on another source's budget: a part
// of the file that a decoding library has read already and keeps (a TIFF's
// JPEG tables), parsed again by our own code.
class BorrowedBytes final : public OnBudgetOf {
 public:
  BorrowedBytes(Source& budget, const std::uint8_t* data, std::size_t size)
      : OnBudgetOf(budget), data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }

 protected:
  std::size_t Fetch(std::uint64_t offset, void* buffer, std::size_t n) override;
  void CountRead(std::uint64_t n) noexcept override { budget_.TrySpend(kReadFee + n); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// Sequential reading with a small buffer, for the decoding libraries.
class Stream {
 public:
  explicit Stream(Source& source, std::uint64_t start = 0) : source_(source), pos_(start) {}
  // Up to n bytes; 0 at the end.
  std::size_t Read(void* buffer, std::size_t n);
  std::uint64_t Position() const { return pos_; }
  void Seek(std::uint64_t pos) { pos_ = pos; }
  Source& source() { return source_; }

 private:
  Source& source_;
  std::uint64_t pos_;
};

inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// The region of a picture being filled: the top-left of the full picture, as
// big as both the picture and the requested region allow. Pixels start black
// and opaque; each may carry an alpha of 0 (transparent) to 255 (opaque).
class RegionSink {
 public:
  RegionSink(int fullWidth, int fullHeight, LoadRegion want);
  int width() const { return region_.width; }
  int height() const { return region_.height; }
  // An opaque pixel.
  void Set(int x, int y, Color c) {
    region_.at(x, y) = c;
    if (!alpha_.empty()) alpha_[region_.index(x, y)] = 255;
  }
  void SetTransparent(int x, int y) { SetAlpha(x, y, 0, 0); }
  // A pixel of colour c with alpha a (0-255). The colour is kept until
  // Finish, so that a reader may still decide that the file's alpha is not
  // meant as alpha (IgnoreAlpha); the finished picture keeps no colour for a
  // transparent pixel (it is stored black).
  void SetAlpha(int x, int y, Color c, int a) {
    if (a >= 255) return Set(x, y, c);
    if (alpha_.empty()) alpha_.assign(region_.pixels.size(), 255);
    const std::size_t i = region_.index(x, y);
    alpha_[i] = static_cast<std::uint8_t>(a < 0 ? 0 : a);
    region_.pixels[i] = c;
  }
  // Makes every pixel opaque with the colour it was given: for files whose
  // alpha channel turns out not to be meant as alpha.
  void IgnoreAlpha() { alpha_.clear(); }
  Color Get(int x, int y) const { return region_.at(x, y); }
  int Alpha(int x, int y) const { return alpha_.empty() ? 255 : alpha_[region_.index(x, y)]; }
  bool IsTransparent(int x, int y) const { return Alpha(x, y) == 0; }
  // Sets one pixel from a straight (not premultiplied) RGBA colour.
  void SetRgba(int x, int y, int r, int g, int b, int a) { SetAlpha(x, y, RGB(r, g, b), a); }
  // Sets one pixel from an RGBA colour premultiplied by its alpha.
  void SetPremultiplied(int x, int y, int r, int g, int b, int a) {
    if (a > 0 && a < 255) {
      r = std::min(255, (r * 255 + a / 2) / a);
      g = std::min(255, (g * 255 + a / 2) / a);
      b = std::min(255, (b * 255 + a / 2) / a);
    }
    SetAlpha(x, y, RGB(r, g, b), a);
  }
  PicturePtr Finish();

 private:
  int fullWidth_;
  int fullHeight_;
  Bitmap region_;
  std::vector<std::uint8_t> alpha_;  // empty while every pixel is opaque
};

// What a picture is, as its decoder reports it before it decodes any pixel.
struct PictureDescription {
  std::int64_t width = 0;  // as the file declares it
  std::int64_t height = 0;
  // Whether every pixel must pass through the decoder to reach the top rows
  // (interlaced, run-length): such a picture is held to
  // kMaxWholeDecodePixels.
  bool wholeDecode = false;
};

// The picture one load makes. Its decoder describes the picture first; the
// size is checked here, once for every format, and the sink of the region
// made for it, which the decoder then fills. A decoder that hands its data to
// another (an icon's PNG entry, a BMP holding a JPEG) leaves the describing
// to that one.
class PictureOut {
 public:
  explicit PictureOut(LoadRegion region) : region_(region) {}
  PictureOut(const PictureOut&) = delete;
  PictureOut& operator=(const PictureOut&) = delete;

  // The region asked for (and the resolution a metafile is drawn at).
  const LoadRegion& region() const { return region_; }
  // Takes the description: returns the message of a size that cannot be
  // loaded, else makes the sink and returns nullptr. Throws nothing of its
  // own, for the decoding libraries' callbacks.
  const char* Accept(const PictureDescription& d);
  // Takes the description and returns the sink; fails with the message of
  // a size that cannot be loaded.
  RegionSink& Describe(const PictureDescription& d) {
    if (const char* m = Accept(d)) Fail(m);
    return sink();
  }
  // The sink, once the picture is described.
  RegionSink& sink();
  PicturePtr Finish() { return sink().Finish(); }

 private:
  LoadRegion region_;
  std::optional<RegionSink> sink_;  // held here: a load makes no allocation for it
};

// The decoders. Each reads the whole source as its format into `out`.
using DecodeFn = void (*)(Source& source, PictureOut& out);
void DecodeBmp(Source& source, PictureOut& out);
void DecodeRawDib(Source& source, PictureOut& out);
void DecodeIcon(Source& source, PictureOut& out);
void DecodeGif(Source& source, PictureOut& out);
void DecodeJpeg(Source& source, PictureOut& out);
void DecodePng(Source& source, PictureOut& out);
void DecodeWmf(Source& source, PictureOut& out);
void DecodePcx(Source& source, PictureOut& out);
void DecodeTga(Source& source, PictureOut& out);
void DecodeWebp(Source& source, PictureOut& out);
void DecodeTiff(Source& source, PictureOut& out);

// The region of the source decoded by one decoder, whatever its format.
PicturePtr Decode(DecodeFn decoder, Source& source, LoadRegion region);

// JPEG data inside another format (a TIFF strip or tile): its top rows
// decoded through the same defences as a JPEG file. The frame is found by
// our own walk of its markers; libjpeg is told that it ends a little below
// the rows wanted, and the coefficients and scans it will keep and walk are
// charged to the load's budget before it is asked for them.
struct JpegFrame {
  std::uint64_t heightAt = 0;  // offset of the frame header's height field
  int width = 0;
  int height = 0;
  int components = 0;
  int maxV = 1;  // largest vertical sampling factor
};
// Reads the frame header of the JPEG stream that fills the source, and checks
// that its end marker is there ("unvollständig" otherwise).
JpegFrame ReadJpegFrame(Source& source);

// How the samples come out: as the file says (grey, RGB, or CMYK as Adobe
// stores it), the components as stored, or YCbCr turned into RGB.
enum class JpegColour { File, Raw, YCbCrToRgb };

// Receives the decoded rows, each `columns` pixels of the output's
// components. Called between libjpeg's frames: must not throw.
class JpegRows {
 public:
  virtual ~JpegRows() = default;
  virtual void Row(int y, const std::uint8_t* samples, int components) noexcept = 0;
};

// What the JPEG strips or tiles of one TIFF load share: the file's JPEG
// tables (its JPEGTables field as libtiff read it: SOI, tables, EOI), parsed
// once, at the first strip or tile, with their bytes read on the load's
// budget; the fee of every strip's or tile's first scan, paid for all of
// them before the first is decoded; and the decoder's input buffer.
class JpegBlocks {
 public:
  // `tables` (libtiff's, which must outlive this) may be empty. Pays the
  // first scans of the `blocks` strips or tiles to come ("zu groß" where the
  // budget cannot).
  JpegBlocks(Source& budget, const std::uint8_t* tables, std::size_t tableBytes,
             std::uint64_t blocks);
  ~JpegBlocks();
  JpegBlocks(const JpegBlocks&) = delete;
  JpegBlocks& operator=(const JpegBlocks&) = delete;

  // Decodes rows [0, rows) of one strip's or tile's stream, at least
  // `columns` wide, starting from the tables, and hands them to `out`.
  void Decode(Source& stream, const JpegFrame& frame, JpegColour colour, int columns, int rows,
              JpegRows& out);

  // The quantisation and Huffman tables, as libjpeg holds them.
  struct Tables;

 private:
  BorrowedBytes tableBytes_;
  std::unique_ptr<Tables> tables_;  // once parsed
  std::uint64_t paidScans_;
  std::vector<std::uint8_t> buffer_;
};

// Recognition of the formats without a fixed signature, from the first n
// bytes h of the file: PCX by its header's fields, TGA by a plausible header
// or its footer (so it is tried last).
bool LooksLikePcx(const std::uint8_t* h, std::size_t n);
bool LooksLikeTga(const std::uint8_t* h, std::size_t n, Source& source);

// Recognises the format by content and decodes.
PicturePtr DecodeSource(Source& source, LoadRegion region);

}  // namespace rt::loader

/*
 * Holds what the format decoders share: the limits on a picture's size, the byte sources they read
 * from, and the sink that gathers the region's pixels. Decode hands a decoder a source and a
 * PictureOut. The decoder must have its size accepted before it asks for the sink, and Finish then
 * turns the sink into the picture. Sources answer a read past their end with fewer bytes, and
 * ReadExact turns that into a failure.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

const char* SizeProblem(std::int64_t width, std::int64_t height, bool wholeDecode) {
  if (width <= 0 || height <= 0) return msg::kBadSize;
  if (width > kMaxSide || height > kMaxSide) return msg::kTooLarge;
  // Both sides are positive and bounded by now, so the casts keep their values.
  const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > kMaxPixels) return msg::kTooLarge;
  if (wholeDecode && pixels > kMaxWholeDecodePixels) return msg::kTooLarge;
  return nullptr;
}

void CheckSize(std::int64_t width, std::int64_t height, bool wholeDecode) {
  if (const char* m = SizeProblem(width, height, wholeDecode)) Fail(m);
}

// Returns the message instead of failing, so that a decoder such as the PNG one can leave through
// its library's own error path. A refused size creates no sink.
const char* PictureOut::Accept(const PictureDescription& d) {
  if (sink_) throw std::logic_error("a picture described twice");
  if (const char* m = SizeProblem(d.width, d.height, d.wholeDecode)) return m;
  sink_.emplace(static_cast<int>(d.width), static_cast<int>(d.height), region_);
  return nullptr;
}

RegionSink& PictureOut::sink() {
  if (!sink_) throw std::logic_error("a picture's pixels before its description");
  return *sink_;
}

PicturePtr Decode(DecodeFn decoder, Source& source, LoadRegion region) {
  PictureOut out(region);
  decoder(source, out);
  return out.Finish();
}

void Source::ReadExact(std::uint64_t offset, void* buffer, std::size_t n) {
  // A short read means a spent budget or a file that ends early; Exhausted tells which.
  if (ReadAt(offset, buffer, n) != n) Fail(Exhausted() ? msg::kTooLarge : msg::kTruncated);
}

void Source::FailSpent() {
  Fail(msg::kTooLarge);
}

namespace {

// Copies up to n of the `size` bytes at `data` from offset on; returns how
// many.
std::size_t CopyOut(const std::uint8_t* data, std::size_t size, std::uint64_t offset, void* buffer,
                    std::size_t n) {
  // Must come first, or size - offset would wrap. With 10 bytes, offset 7 and n 8, 3 are copied.
  if (offset >= size) return 0;
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
  if (k > 0) std::memcpy(buffer, data + offset, k);
  return k;
}

}  // namespace

std::size_t MemorySource::Fetch(std::uint64_t offset, void* buffer, std::size_t n) {
  const std::size_t k = CopyOut(data_, size_, offset, buffer, n);
  handedOut_ += k;
  return k;
}

SubSource::SubSource(Source& base, std::uint64_t offset, std::uint64_t size, Charge charge)
    : OnBudgetOf(base), charge_(charge) {
  const std::uint64_t total = base.Size();
  // Clamping the offset first keeps the subtraction from wrapping: in a base of 100 bytes, offset
  // 90 and size 50 leave 10.
  offset_ = std::min(offset, total);
  size_ = std::min(size, total - offset_);
}

std::size_t SubSource::Fetch(std::uint64_t offset, void* buffer, std::size_t n) {
  // Noted before any return, because CountRead measures this read's cost from it.
  leftBeforeRead_ = budget_.Left();
  if (offset >= size_) return 0;
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  return budget_.Fetch(offset_ + offset, buffer, k);
}

void SubSource::CountRead(std::uint64_t n) noexcept {
  budget_.CountRead(n);
  if (charge_ != kEveryByte) return;
  // What the other source drew for this read, below (its own reading) and
  // as it counted it; the rest of the bytes and fee on top.
  const std::uint64_t drawn = leftBeforeRead_ - std::min(leftBeforeRead_, budget_.Left());
  // Tops the charge up to the fee plus n: if 30 were drawn for 100 bytes, the fee plus 70 is still
  // due.
  if (drawn < kReadFee + n) budget_.TrySpend(kReadFee + n - drawn);
}

std::size_t BorrowedBytes::Fetch(std::uint64_t offset, void* buffer, std::size_t n) {
  return CopyOut(data_, size_, offset, buffer, n);
}

std::size_t Stream::Read(void* buffer, std::size_t n) {
  const std::size_t k = source_.ReadAt(pos_, buffer, n);
  pos_ += k;
  return k;
}

RegionSink::RegionSink(int fullWidth, int fullHeight, LoadRegion want)
    : fullWidth_(fullWidth),
      fullHeight_(fullHeight),
      region_(std::clamp(std::min(fullWidth, want.width), 0, kMaxSide),
              std::clamp(std::min(fullHeight, want.height), 0, kMaxSide), 0) {}

PicturePtr RegionSink::Finish() {
  auto picture = std::make_shared<Picture>();
  picture->width = fullWidth_;
  picture->height = fullHeight_;
  // Full opacity is stored as an empty alpha; otherwise fully transparent pixels get colour 0,
  // whatever the file held there.
  if (std::all_of(alpha_.begin(), alpha_.end(), [](auto v) { return v == 255; })) alpha_.clear();
  for (std::size_t i = 0; i < alpha_.size(); ++i)
    if (alpha_[i] == 0) region_.pixels[i] = 0;
  picture->region = std::move(region_);
  picture->alpha = std::move(alpha_);
  return picture;
}

}  // namespace rt::loader

// Sequential reading of a source through a small buffer, for our own
// run-length decoders: one byte at a time costs no virtual call, and a skip
// forward costs no read when it leaves the buffer.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

class ByteReader {
 public:
  ByteReader(Source& source, std::uint64_t start) : source_(source), pos_(start) {}

  std::uint64_t Position() const { return pos_ + at_; }
  bool AtEnd() { return !Fill(1); }

  // The next byte, or "unvollständig" at the end.
  std::uint8_t Byte() {
    if (at_ >= len_ && !Fill(1)) Fail(msg::kTruncated);
    return buf_[at_++];
  }
  // The next n bytes (n at most kMaxTake), or "unvollständig".
  const std::uint8_t* Take(std::size_t n) {
    if (len_ - at_ < n && !Fill(n)) Fail(msg::kTruncated);
    const std::uint8_t* p = buf_ + at_;
    at_ += n;
    return p;
  }
  void Skip(std::uint64_t n) {
    if (n <= len_ - at_) {
      at_ += static_cast<std::size_t>(n);
      return;
    }
    pos_ += at_ + n;
    at_ = len_ = 0;
  }
  static constexpr std::size_t kMaxTake = 1024;

 private:
  // Makes at least n bytes available from the current position; false at the
  // end of the source.
  bool Fill(std::size_t n) {
    if (len_ - at_ >= n) return true;
    pos_ += at_;
    const std::size_t keep = len_ - at_;
    std::memmove(buf_, buf_ + at_, keep);
    at_ = 0;
    len_ = keep + source_.ReadAt(pos_ + keep, buf_ + keep, sizeof buf_ - keep);
    return len_ >= n;
  }

  Source& source_;
  std::uint64_t pos_;  // file offset of buf_[0]
  std::size_t at_ = 0;
  std::size_t len_ = 0;
  std::uint8_t buf_[16 * 1024];
};

}  // namespace rt::loader

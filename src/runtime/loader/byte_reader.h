// Sequential reading of a source through a small buffer, for our own
// run-length decoders: one byte at a time costs no virtual call, a skip
// forward costs no read when it leaves the buffer, and a charge of work per
// packet costs no call to the source either.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/loader/loader_internal.h"

namespace rt::loader {

class ByteReader {
 public:
  ByteReader(Source& source, std::uint64_t start)
      : source_(source), pos_(start), left_(source.Left()), credit_(left_) {}
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;
  // Charges still owed are drawn; nothing can fail any more.
  ~ByteReader() {
    if (Owed()) source_.TrySpend(Owed());
  }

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

  // Charges n units of work on the source's budget, as Source::Spend does
  // and failing at the same charge, but kept here until the next read or
  // Settle. While a charge is owed, charge only through this reader.
  void Spend(std::uint64_t n) {
    if (n < credit_)
      credit_ -= n;
    else
      Draw(Owed() + n);  // the charge that spends the budget fails here
  }
  // Draws what is owed on the source.
  void Settle() {
    if (Owed()) Draw(Owed());
  }

 private:
  // Makes at least n bytes available from the current position; false at the
  // end of the source. Out of line, so that a byte's read stays a compare and
  // a load where it is inlined.
  [[gnu::noinline]] bool Fill(std::size_t n) {
    if (len_ - at_ >= n) return true;
    Settle();  // the read sees the budget as the charges before it left it
    pos_ += at_;
    const std::size_t keep = len_ - at_;
    std::memmove(buf_, buf_ + at_, keep);
    at_ = 0;
    len_ = keep + source_.ReadAt(pos_ + keep, buf_ + keep, sizeof buf_ - keep);
    left_ = credit_ = source_.Left();
    return len_ >= n;
  }

  // The charges not yet drawn on the source.
  std::uint64_t Owed() const { return left_ - credit_; }
  // Draws n owed units on the source ("zu groß" once its budget is spent).
  void Draw(std::uint64_t n) {
    left_ = credit_;  // owed no more, also where the source fails
    source_.Spend(n);
    left_ = credit_ = source_.Left();
  }

  Source& source_;
  std::uint64_t pos_;  // file offset of buf_[0]
  std::size_t at_ = 0;
  std::size_t len_ = 0;
  std::uint64_t left_;    // the source's budget at the last read or Settle
  std::uint64_t credit_;  // what may still be charged before it is spent
  std::uint8_t buf_[16 * 1024];
};

}  // namespace rt::loader

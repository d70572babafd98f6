// LoadPicture and DecodePicture: reading the file, recognising the format by
// its first bytes, and handing it to the right decoder.
#include "runtime/loader/picture_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string_view>

#include "runtime/loader/loader_internal.h"

namespace rt {

namespace loader {

namespace {

// A file read with pread through one small cache, so that the decoders'
// short reads cost no system call each.
class FileSource final : public Source {
 public:
  FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileSource() override { ::close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t Size() const override { return size_; }
  bool Failed() const override { return failed_; }

 protected:
  std::size_t Fetch(std::uint64_t offset, void* buffer, std::size_t n) override {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < n) {
      const std::uint64_t at = offset + done;
      if (at >= cacheStart_ && at < cacheStart_ + cacheLen_) {
        const std::size_t k = static_cast<std::size_t>(
            std::min<std::uint64_t>(n - done, cacheStart_ + cacheLen_ - at));
        std::memcpy(out + done, cache_ + (at - cacheStart_), k);
        done += k;
        continue;
      }
      if (n - done >= sizeof cache_) {  // large reads go straight through
        const std::size_t k = Pread(out + done, n - done, at);
        if (k == 0) break;
        done += k;
        continue;
      }
      cacheStart_ = at;
      cacheLen_ = Pread(cache_, sizeof cache_, at);
      if (cacheLen_ == 0) break;
    }
    return done;
  }

  // What the file gives is what the budget pays: each pread, whether it
  // fills the cache or goes straight through, so that small reads scattered
  // over a large file cost what they really read. Bytes served from the
  // cache are paid already; the read itself pays its fee.
  std::size_t Allowed(std::size_t n) const override { return n; }
  void CountRead(std::uint64_t) noexcept override { Draw(kReadFee); }

 private:
  // Never throws: the decoding libraries call in here from C, and an
  // exception must not pass through their frames. A failed read comes back
  // empty and marks the source; DecodeSource turns that into the message.
  std::size_t Pread(void* buffer, std::size_t n, std::uint64_t at) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, Left()));
    if (failed_ || n == 0) return 0;
    for (;;) {
      const ssize_t k = ::pread(fd_, buffer, n, static_cast<off_t>(at));
      if (k >= 0) {
        Draw(static_cast<std::uint64_t>(k));
        return static_cast<std::size_t>(k);
      }
      if (errno == EINTR) continue;
      failed_ = true;
      return 0;
    }
  }

  int fd_;
  std::uint64_t size_;
  std::uint64_t cacheStart_ = 0;
  std::size_t cacheLen_ = 0;
  bool failed_ = false;
  std::uint8_t cache_[32 * 1024];
};

// The first bytes of a file, from which its format is told.
struct Head {
  std::uint8_t bytes[18] = {};
  std::size_t n = 0;  // how many the file has (fewer when it is shorter)
};

// A format's signature: the bytes a file of it begins with, kAny where any
// byte will do.
inline constexpr std::int16_t kAny = -1;
struct Signature {
  std::int16_t bytes[12] = {};
  std::size_t size = 0;  // 0: no signature

  bool Begins(const Head& h) const { return h.n >= size && Matches(h, size); }
  // A file shorter than the signature that it begins: cut off.
  bool CutOff(const Head& h) const { return h.n < size && Matches(h, h.n); }

 private:
  bool Matches(const Head& h, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i)
      if (bytes[i] != kAny && bytes[i] != h.bytes[i]) return false;
    return true;
  }
};

// One row per format: its signatures (a file that begins with one is of
// the format, where the further test agrees), or a test of its header for
// the formats without one, and its decoder.
struct Format {
  Signature signatures[4];
  bool (*test)(const Head& h, Source& source);  // nullptr: the signature says it all
  DecodeFn decode;
  // Tried only once no other format claims the file and it is no cut-off
  // file of a known signature (TGA, which has no signature).
  bool last = false;

  bool Claims(const Head& h, Source& source) const {
    bool any = false, begins = false;
    for (const Signature& s : signatures) {
      if (s.size == 0) continue;
      any = true;
      if (s.Begins(h)) begins = true;
    }
    return (!any || begins) && (!test || test(h, source));
  }
  bool CutOff(const Head& h) const {
    for (const Signature& s : signatures)
      if (s.size > 0 && s.CutOff(h)) return true;
    return false;
  }
};

bool IsDibHeaderSize(std::uint32_t size) {
  return size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 ||
         size == 108 || size == 124;
}

// Icons and cursors: a directory of at least one entry.
bool HasEntries(const Head& h, Source&) {
  return (h.bytes[4] | h.bytes[5]) != 0;
}
bool IsPcx(const Head& h, Source&) {
  return LooksLikePcx(h.bytes, h.n);
}
// A DIB file has no file header: its info header of a known size, one plane.
bool IsRawDib(const Head& h, Source&) {
  if (h.n < 16 || !IsDibHeaderSize(Le32(h.bytes))) return false;
  const bool core = Le32(h.bytes) == 12;
  return (core ? Le16(h.bytes + 8) : Le16(h.bytes + 12)) == 1;
}
bool IsTga(const Head& h, Source& source) {
  return LooksLikeTga(h.bytes, h.n, source);
}

// In the order they are tried.
const Format kFormats[] = {
    {{{{'B', 'M'}, 2}}, nullptr, DecodeBmp},
    {{{{'G', 'I', 'F', '8'}, 4}}, nullptr, DecodeGif},
    {{{{0xFF, 0xD8, 0xFF}, 3}}, nullptr, DecodeJpeg},
    {{{{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 8}}, nullptr, DecodePng},
    // A placeable metafile.
    {{{{0xD7, 0xCD, 0xC6, 0x9A}, 4}}, nullptr, DecodeWmf},
    // Icons and cursors.
    {{{{0, 0, 1, 0, kAny, kAny}, 6}, {{0, 0, 2, 0, kAny, kAny}, 6}}, HasEntries, DecodeIcon},
    // A plain metafile, in memory or on disk, of version 3.0 or 1.0.
    {{{{1, 0, 9, 0, 0, 3}, 6},
      {{1, 0, 9, 0, 0, 1}, 6},
      {{2, 0, 9, 0, 0, 3}, 6},
      {{2, 0, 9, 0, 0, 1}, 6}},
     nullptr,
     DecodeWmf},
    {{{{'R', 'I', 'F', 'F', kAny, kAny, kAny, kAny, 'W', 'E', 'B', 'P'}, 12}}, nullptr, DecodeWebp},
    // TIFF and BigTIFF, little- and big-endian.
    {{{{'I', 'I', 42, 0}, 4},
      {{'M', 'M', 0, 42}, 4},
      {{'I', 'I', 43, 0}, 4},
      {{'M', 'M', 0, 43}, 4}},
     nullptr,
     DecodeTiff},
    {{}, IsPcx, DecodePcx},
    {{}, IsRawDib, DecodeRawDib},
    {{}, IsTga, DecodeTga, true},
};

}  // namespace

void DecodeFormat(Source& source, PictureOut& out) {
  if (source.Size() == 0) Fail(msg::kEmpty);
  Head h;
  h.n = source.ReadAt(0, h.bytes, sizeof h.bytes);
  for (const Format& f : kFormats)
    if (!f.last && f.Claims(h, source)) return f.decode(source, out);
  for (const Format& f : kFormats)
    if (f.CutOff(h)) Fail(msg::kTruncated);
  for (const Format& f : kFormats)
    if (f.last && f.Claims(h, source)) return f.decode(source, out);
  Fail(msg::kUnknownFormat);
}

namespace {

// Non-blocking, so that a name swapped for a named pipe after its check
// cannot hold the window, and without taking a controlling terminal.
int OpenForReading(const char* name) {
  return ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// The message of a name that cannot be looked up or opened.
[[noreturn]] void FailToOpen(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      Fail(msg::kNotFound);
    case EISDIR:
      Fail(msg::kIsFolder);
    case ENAMETOOLONG:
      Fail(msg::kBadName);
    default:
      Fail(msg::kUnreadable);
  }
}

}  // namespace

int (*openForReading)(const char* name) = OpenForReading;

PicturePtr DecodeSource(Source& source, LoadRegion region) {
  PicturePtr picture;
  try {
    picture = Decode(DecodeFormat, source, region);
  } catch (const RuntimeError&) {
    if (source.Failed()) Fail(msg::kUnreadable);
    if (source.Exhausted()) Fail(msg::kTooLarge);
    throw;
  } catch (const std::bad_alloc&) {
    Fail(msg::kTooLarge);
  } catch (const std::length_error&) {
    Fail(msg::kTooLarge);
  }
  // A decoding library may take reads that the budget cut short for the end
  // of the data and finish: the picture is not what the file holds.
  if (source.Failed()) Fail(msg::kUnreadable);
  if (source.Exhausted()) Fail(msg::kTooLarge);
  return picture;
}

}  // namespace loader

PicturePtr DecodePicture(std::span<const std::uint8_t> data, LoadRegion region) {
  loader::MemorySource source(data.data(), data.size());
  return loader::DecodeSource(source, region);
}

PicturePtr LoadPicture(const std::string& fileName, LoadRegion region) {
  using namespace loader;
  if (fileName.empty()) return nullptr;
  // A file name is bytes: any the file system gives opens. Only a NUL, which
  // would cut the name short, and an over-long name (below) are invalid.
  if (fileName.find('\0') != std::string::npos) Fail(msg::kBadName);
  // The name's type is checked before it is opened: opening a device runs its
  // driver (a serial port raises its lines), whatever is read afterwards.
  struct stat named {};
  if (::stat(fileName.c_str(), &named) != 0) FailToOpen(errno);
  if (S_ISDIR(named.st_mode)) Fail(msg::kIsFolder);
  if (!S_ISREG(named.st_mode)) Fail(msg::kNotAFile);
  const int fd = openForReading(fileName.c_str());
  if (fd < 0) FailToOpen(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    Fail(msg::kUnreadable);
  }
  // A name swapped for another file between the check and the open is
  // refused too, whatever it now names.
  if (!S_ISREG(st.st_mode) || st.st_dev != named.st_dev || st.st_ino != named.st_ino) {
    ::close(fd);
    Fail(msg::kNotAFile);
  }
  FileSource source(fd, static_cast<std::uint64_t>(st.st_size));
  return DecodeSource(source, region);
}

}  // namespace rt

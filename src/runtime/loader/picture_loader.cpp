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

bool IsDibHeaderSize(std::uint32_t size) {
  return size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 ||
         size == 108 || size == 124;
}

}  // namespace

PicturePtr DecodeFormat(Source& source, LoadRegion region) {
  if (source.Size() == 0) Fail(msg::kEmpty);
  std::uint8_t h[18] = {};
  const std::size_t n = source.ReadAt(0, h, sizeof h);
  auto starts = [&](std::initializer_list<int> bytes) {
    if (bytes.size() > n) return false;
    std::size_t i = 0;
    for (int b : bytes)
      if (h[i++] != b) return false;
    return true;
  };
  if (starts({'B', 'M'})) return DecodeBmp(source, region);
  if (starts({'G', 'I', 'F', '8'})) return DecodeGif(source, region);
  if (starts({0xFF, 0xD8, 0xFF})) return DecodeJpeg(source, region);
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return DecodePng(source, region);
  if (starts({0xD7, 0xCD, 0xC6, 0x9A})) return DecodeWmf(source, region);
  if (n >= 6 && h[0] == 0 && h[1] == 0 && (h[2] == 1 || h[2] == 2) && h[3] == 0 &&
      (h[4] | h[5]) != 0)
    return DecodeIcon(source, region);
  if (n >= 6 && (h[0] == 1 || h[0] == 2) && h[1] == 0 && h[2] == 9 && h[3] == 0 &&
      (Le16(h + 4) == 0x0300 || Le16(h + 4) == 0x0100))
    return DecodeWmf(source, region);
  if (starts({'R', 'I', 'F', 'F'}) && n >= 12 && std::memcmp(h + 8, "WEBP", 4) == 0)
    return DecodeWebp(source, region);
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
      starts({'M', 'M', 0, 43}))
    return DecodeTiff(source, region);
  if (LooksLikePcx(h, n)) return DecodePcx(source, region);
  if (n >= 16 && IsDibHeaderSize(Le32(h))) {
    const bool core = Le32(h) == 12;
    const int planes = core ? Le16(h + 8) : Le16(h + 12);
    if (planes == 1) return DecodeRawDib(source, region);
  }
  // A file shorter than any signature that it begins: cut off.
  static constexpr std::uint8_t kSignatures[][8] = {{'B', 'M'},
                                                    {'G', 'I', 'F', '8'},
                                                    {0xFF, 0xD8, 0xFF},
                                                    {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A},
                                                    {0xD7, 0xCD, 0xC6, 0x9A},
                                                    {'I', 'I', 42, 0},
                                                    {'M', 'M', 0, 42}};
  static constexpr std::size_t kLengths[] = {2, 4, 3, 8, 4, 4, 4};
  for (std::size_t s = 0; s < std::size(kLengths); ++s)
    if (n < kLengths[s] && std::memcmp(h, kSignatures[s], n) == 0) Fail(msg::kTruncated);
  // TGA has no signature: last, so that it takes nothing another format claims.
  if (LooksLikeTga(h, n, source)) return DecodeTga(source, region);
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
    picture = DecodeFormat(source, region);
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

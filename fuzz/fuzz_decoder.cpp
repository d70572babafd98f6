// One libFuzzer entry point for each decoder path of the picture loader; the
// build picks the decoder with QUILLET_FUZZ_<TARGET>. Every input must either
// decode or fail with the loader's RuntimeError; anything else (a crash, a
// sanitizer report, another exception, a hang) is a finding.
#include <cstddef>
#include <cstdint>

#include "runtime/errors.h"
#include "runtime/loader/loader_internal.h"
#include "runtime/loader/picture_loader.h"

namespace {

rt::PicturePtr Decode(const std::uint8_t* data, std::size_t size, rt::LoadRegion region) {
  rt::loader::MemorySource source(data, size);
#if defined(QUILLET_FUZZ_BMP)
  return rt::loader::DecodeBmp(source, region);
#elif defined(QUILLET_FUZZ_DIB)
  return rt::loader::DecodeRawDib(source, region);
#elif defined(QUILLET_FUZZ_ICON)
  return rt::loader::DecodeIcon(source, region);
#elif defined(QUILLET_FUZZ_GIF)
  return rt::loader::DecodeGif(source, region);
#elif defined(QUILLET_FUZZ_JPEG)
  return rt::loader::DecodeJpeg(source, region);
#elif defined(QUILLET_FUZZ_PNG)
  return rt::loader::DecodePng(source, region);
#elif defined(QUILLET_FUZZ_WMF)
  return rt::loader::DecodeWmf(source, region);
#elif defined(QUILLET_FUZZ_PCX)
  return rt::loader::DecodePcx(source, region);
#elif defined(QUILLET_FUZZ_TGA)
  return rt::loader::DecodeTga(source, region);
#elif defined(QUILLET_FUZZ_WEBP)
  return rt::loader::DecodeWebp(source, region);
#elif defined(QUILLET_FUZZ_TIFF)
  return rt::loader::DecodeTiff(source, region);
#else
  return rt::DecodePicture({data, size}, region);
#endif
}

void Check(const rt::PicturePtr& p, rt::LoadRegion region) {
  if (!p) return;
  // The region is the top-left of the picture, no larger than asked for,
  // with one opacity flag per pixel or none.
  if (p->region.width < 0 || p->region.height < 0 || p->region.width > region.width ||
      p->region.height > region.height || p->region.width > p->width ||
      p->region.height > p->height ||
      p->region.pixels.size() !=
          static_cast<std::size_t>(p->region.width) * static_cast<std::size_t>(p->region.height) ||
      (!p->alpha.empty() && p->alpha.size() != p->region.pixels.size()))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const rt::LoadRegion canvas{71, 61};
  try {
    Check(Decode(data, size, canvas), canvas);
  } catch (const rt::RuntimeError&) {
  }
  // Once more with another region, taken from the last byte, so that the
  // region's edges fall elsewhere.
  if (size > 0) {
    const int v = data[size - 1];
    const rt::LoadRegion other{1 + (v * 37) % 160, 1 + (v * 11) % 120};
    try {
      Check(Decode(data, size, other), other);
    } catch (const rt::RuntimeError&) {
    }
  }
  return 0;
}

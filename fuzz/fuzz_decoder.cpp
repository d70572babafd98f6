// One libFuzzer entry point for each decoder path of the picture loader; the
// build picks the decoder with QUILLET_FUZZ_<TARGET>. Every input must either
// decode or fail with the loader's RuntimeError; anything else (a crash, a
// sanitizer report, another exception, a hang) is a finding.
//
// Under libFuzzer an input that takes more than 500 ms of processor time is
// a finding too (QUILLET_FUZZ_TIMEOUT_MS sets another limit, 0 none): the
// process aborts, and libFuzzer keeps the input as a crash. libFuzzer's own
// -timeout counts whole seconds only (-timeout=0.5 reads as no limit).
#include <cstddef>
#include <cstdint>
#if defined(QUILLET_LIBFUZZER)
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#endif

#include "runtime/errors.h"
#include "runtime/loader/loader_internal.h"
#include "runtime/loader/picture_loader.h"

namespace {

rt::PicturePtr Decode(const std::uint8_t* data, std::size_t size, rt::LoadRegion region) {
  rt::loader::MemorySource source(data, size);
#if defined(QUILLET_FUZZ_BMP)
  return rt::loader::Decode(rt::loader::DecodeBmp, source, region);
#elif defined(QUILLET_FUZZ_DIB)
  return rt::loader::Decode(rt::loader::DecodeRawDib, source, region);
#elif defined(QUILLET_FUZZ_ICON)
  return rt::loader::Decode(rt::loader::DecodeIcon, source, region);
#elif defined(QUILLET_FUZZ_GIF)
  return rt::loader::Decode(rt::loader::DecodeGif, source, region);
#elif defined(QUILLET_FUZZ_JPEG)
  return rt::loader::Decode(rt::loader::DecodeJpeg, source, region);
#elif defined(QUILLET_FUZZ_PNG)
  return rt::loader::Decode(rt::loader::DecodePng, source, region);
#elif defined(QUILLET_FUZZ_WMF)
  return rt::loader::Decode(rt::loader::DecodeWmf, source, region);
#elif defined(QUILLET_FUZZ_PCX)
  return rt::loader::Decode(rt::loader::DecodePcx, source, region);
#elif defined(QUILLET_FUZZ_TGA)
  return rt::loader::Decode(rt::loader::DecodeTga, source, region);
#elif defined(QUILLET_FUZZ_WEBP)
  return rt::loader::Decode(rt::loader::DecodeWebp, source, region);
#elif defined(QUILLET_FUZZ_TIFF)
  return rt::loader::Decode(rt::loader::DecodeTiff, source, region);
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

#if defined(QUILLET_LIBFUZZER)
// A timer on the process's processor time, armed for each input.
timer_t watchdog;
long limitMs = 500;

void OnSlowInput(int) {
  static const char text[] = "\n==quillet== one input took more than its time limit\n";
  (void)!::write(2, text, sizeof text - 1);
  std::abort();
}

void Arm(long ms) {
  itimerspec t{};
  t.it_value.tv_sec = ms / 1000;
  t.it_value.tv_nsec = ms % 1000 * 1000000;
  ::timer_settime(watchdog, 0, &t, nullptr);
}

// Arms the limit for one input and disarms it when the input is done.
struct Watch {
  Watch() {
    if (limitMs > 0) Arm(limitMs);
  }
  ~Watch() {
    if (limitMs > 0) Arm(0);
  }
};
#else
struct Watch {};
#endif

}  // namespace

#if defined(QUILLET_LIBFUZZER)
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* v = std::getenv("QUILLET_FUZZ_TIMEOUT_MS")) limitMs = std::atol(v);
  if (limitMs <= 0) return 0;
  std::signal(SIGPROF, OnSlowInput);
  sigevent ev{};
  ev.sigev_notify = SIGEV_SIGNAL;
  ev.sigev_signo = SIGPROF;
  if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &ev, &watchdog) != 0) limitMs = 0;
  return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  [[maybe_unused]] const Watch watch;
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

// A decoders' module of another build: its entry has another layout number,
// so that the program must refuse it (module_test.cpp).
#include "runtime/loader/decoders_module.h"

namespace {
constexpr rt::loader::DecodersEntry kForeign{
    rt::loader::kDecodersAbi + 1, 0, 0, 0, nullptr, nullptr};
}  // namespace

extern "C" __attribute__((visibility("default"))) const rt::loader::DecodersEntry*
quillet_decoders_entry() {
  return &kForeign;
}

// The entry point of the decoders' module: the loader's calls, each failure
// caught and handed over as an outcome.
#include "runtime/loader/decoders_module.h"

#include <new>
#include <span>
#include <stdexcept>

#include "runtime/errors.h"

namespace rt::loader {
namespace {

template <class Call>
void Run(DecodeOutcome& outcome, Call&& call) noexcept {
  try {
    try {
      outcome.picture = call();
    } catch (const RuntimeError& e) {
      outcome.failure = DecodeOutcome::Failure::Runtime;
      outcome.message = e.what();
    } catch (const std::bad_alloc&) {
      outcome.failure = DecodeOutcome::Failure::OutOfMemory;
    } catch (const std::exception& e) {
      outcome.failure = DecodeOutcome::Failure::Other;
      outcome.message = e.what();
    }
  } catch (...) {
    // The message itself could not be kept.
    outcome.failure = DecodeOutcome::Failure::OutOfMemory;
    outcome.message.clear();
  }
}

void Load(const std::string& fileName, const LoadRegion& region, DecodeOutcome& outcome) noexcept {
  Run(outcome, [&] { return LoadPicture(fileName, region); });
}

void Decode(const std::uint8_t* data, std::size_t size, const LoadRegion& region,
            DecodeOutcome& outcome) noexcept {
  Run(outcome, [&] { return DecodePicture(std::span(data, size), region); });
}

constexpr DecodersEntry kEntry{
    kDecodersAbi, sizeof(DecodeOutcome), sizeof(LoadRegion), sizeof(Picture), Load, Decode};

}  // namespace
}  // namespace rt::loader

extern "C" __attribute__((visibility("default"))) const rt::loader::DecodersEntry*
quillet_decoders_entry() {
  return &rt::loader::kEntry;
}

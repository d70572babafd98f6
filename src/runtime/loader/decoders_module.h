// The decoders as a module of their own: the program opens it when it loads
// its first picture (decoders_client.cpp), so that its start binds none of
// the decoding libraries. The module hands out the loader's two calls through
// one entry point; a failure crosses into the program as its kind and its
// message, and is thrown again there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/loader/picture_loader.h"
#include "runtime/picture.h"

namespace rt::loader {

// Where the module lies, relative to the program's folder ($ORIGIN), both
// installed (bin/ and lib/quillet/) and in the build folder.
inline constexpr char kDecodersModule[] = "../lib/quillet/decoders.so";
inline constexpr char kDecodersEntryName[] = "quillet_decoders_entry";

struct DecodeOutcome {
  enum class Failure { None, Runtime, OutOfMemory, Other };
  PicturePtr picture;
  Failure failure = Failure::None;
  std::string message;
};

// Raised when the calls or the types they pass change, so that a module
// left from another build is refused rather than called.
inline constexpr std::uint32_t kDecodersAbi = 1;

struct DecodersEntry {
  std::uint32_t abi;
  std::size_t outcomeSize, regionSize, pictureSize;
  void (*load)(const std::string& fileName, const LoadRegion& region,
               DecodeOutcome& outcome) noexcept;
  void (*decode)(const std::uint8_t* data, std::size_t size, const LoadRegion& region,
                 DecodeOutcome& outcome) noexcept;
};

inline bool Matches(const DecodersEntry& entry) {
  return entry.abi == kDecodersAbi && entry.outcomeSize == sizeof(DecodeOutcome) &&
         entry.regionSize == sizeof(LoadRegion) && entry.pictureSize == sizeof(Picture);
}

using DecodersEntryFunction = const DecodersEntry* (*)();

}  // namespace rt::loader

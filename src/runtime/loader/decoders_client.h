// The program's side of the decoders' module (decoders_module.h): opening it
// on first use. LoadPicture and DecodePicture of picture_loader.h are defined
// here for the program, forwarding to the module; every other program links
// the decoders themselves.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/loader/decoders_module.h"

namespace rt::loader {

// Opens the module at `path`, where a leading "$ORIGIN" stands for the
// program's folder, and gives its entry. A module that is missing, cannot be
// loaded or comes from another build throws RuntimeError with a German
// message naming the file.
const DecodersEntry& OpenDecoders(const std::string& path);

// The module beside the program (kDecodersModule), opened by the first call;
// a failure to open it is kept and thrown again by every call.
const DecodersEntry& Decoders();

// LoadPicture and DecodePicture through the module's entry: the picture, or
// the module's failure thrown again as the loader threw it (RuntimeError
// with its message, std::bad_alloc).
PicturePtr Load(const DecodersEntry& decoders, const std::string& fileName, LoadRegion region);
PicturePtr Decode(const DecodersEntry& decoders, std::span<const std::uint8_t> data,
                  LoadRegion region);

}  // namespace rt::loader

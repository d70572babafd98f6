#include "runtime/loader/decoders_client.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "runtime/errors.h"

namespace rt {
namespace loader {
namespace {

constexpr std::string_view kOrigin = "$ORIGIN";

// The program's folder, or empty where the system does not tell it.
std::string ProgramFolder() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// The path with "$ORIGIN" resolved where the folder is known; otherwise the
// dynamic linker resolves it when opening.
std::string Resolved(const std::string& path) {
  if (path.compare(0, kOrigin.size(), kOrigin) != 0) return path;
  const std::string folder = ProgramFolder();
  if (folder.empty()) return path;
  // The program's folder is a real path, so that "bin/.." is its parent.
  return std::filesystem::path(folder + path.substr(kOrigin.size())).lexically_normal().string();
}

PicturePtr Outcome(DecodeOutcome&& outcome) {
  switch (outcome.failure) {
    case DecodeOutcome::Failure::None:
      return std::move(outcome.picture);
    case DecodeOutcome::Failure::Runtime:
      throw RuntimeError(outcome.message);
    case DecodeOutcome::Failure::OutOfMemory:
      throw std::bad_alloc();
    case DecodeOutcome::Failure::Other:
      break;
  }
  throw std::runtime_error(outcome.message);
}

}  // namespace

const DecodersEntry& OpenDecoders(const std::string& path) {
  const std::string file = Resolved(path);
  // Bound at once, so that a module that does not fit the installed
  // libraries fails here and not in the middle of a picture.
  void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
      throw RuntimeError("Das Modul zum Lesen von Bildern fehlt: " + file);
    throw RuntimeError("Das Modul zum Lesen von Bildern lässt sich nicht laden: " + file);
  }
  const auto entry = reinterpret_cast<DecodersEntryFunction>(::dlsym(module, kDecodersEntryName));
  const DecodersEntry* decoders = entry ? entry() : nullptr;
  if (!decoders || !Matches(*decoders)) {
    ::dlclose(module);
    throw RuntimeError("Das Modul zum Lesen von Bildern gehört nicht zu diesem Programm: " + file);
  }
  // Kept loaded: the pictures it made free their memory with its code.
  return *decoders;
}

const DecodersEntry& Decoders() {
  static const std::variant<const DecodersEntry*, std::string> opened =
      []() -> std::variant<const DecodersEntry*, std::string> {
    try {
      return &OpenDecoders(std::string(kOrigin) + "/" + kDecodersModule);
    } catch (const RuntimeError& e) {
      return std::string(e.what());
    }
  }();
  if (const auto* failure = std::get_if<std::string>(&opened)) throw RuntimeError(*failure);
  return *std::get<const DecodersEntry*>(opened);
}

PicturePtr Load(const DecodersEntry& decoders, const std::string& fileName, LoadRegion region) {
  DecodeOutcome outcome;
  decoders.load(fileName, region, outcome);
  return Outcome(std::move(outcome));
}

PicturePtr Decode(const DecodersEntry& decoders, std::span<const std::uint8_t> data,
                  LoadRegion region) {
  DecodeOutcome outcome;
  decoders.decode(data.data(), data.size(), region, outcome);
  return Outcome(std::move(outcome));
}

}  // namespace loader

PicturePtr LoadPicture(const std::string& fileName, LoadRegion region) {
  // The empty name gives the empty picture, as the decoders do, without them.
  if (fileName.empty()) return nullptr;
  return loader::Load(loader::Decoders(), fileName, region);
}

PicturePtr DecodePicture(std::span<const std::uint8_t> data, LoadRegion region) {
  return loader::Decode(loader::Decoders(), data, region);
}

}  // namespace rt

#include "runtime/platform.h"

#include <filesystem>
#include <system_error>

#include "runtime/picture.h"
#include "runtime/random.h"

namespace rt {

CurrentDirectory::CurrentDirectory() : start_(Path()) {}

CurrentDirectory::~CurrentDirectory() {
  if (!start_.empty()) MoveTo(start_);
}

std::string CurrentDirectory::Path() const {
  std::error_code ec;
  const auto path = std::filesystem::current_path(ec);
  return ec ? std::string() : path.string();
}

void CurrentDirectory::MoveTo(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::current_path(folder, ec);
}

void CurrentDirectory::MoveToFolderOf(const std::string& fileName) {
  MoveTo(std::filesystem::path(fileName).parent_path().string());
}

PicturePtr MakePicture(Bitmap pixels) {
  auto p = std::make_shared<Picture>();
  p->width = pixels.width;
  p->height = pixels.height;
  p->region = std::move(pixels);
  return p;
}

namespace {
std::uint32_t Rotl(std::uint32_t x, int k) {
  return (x << k) | (x >> (32 - k));
}
}  // namespace

float RandomSource::Next() {
  const std::uint32_t result = Rotl(s_[1] * 5u, 7) * 9u;
  const std::uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return static_cast<float>(result >> 8) * (1.0f / 16777216.0f);
}

}  // namespace rt

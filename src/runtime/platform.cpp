/*
 * Reads and changes the process's directory through calls that report errors by code, so a failed
 * lookup gives an empty path and a failed move is ignored.
 */
#include "runtime/platform.h"

#include <filesystem>
#include <system_error>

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
  // A bare "a.bmp" has an empty parent path, which MoveTo skips.
  MoveTo(std::filesystem::path(fileName).parent_path().string());
}

}  // namespace rt

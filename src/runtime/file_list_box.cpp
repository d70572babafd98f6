#include "runtime/file_list_box.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "runtime/common_dialog.h"
#include "runtime/errors.h"

namespace rt {

namespace {

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

std::vector<std::string> FileListBox::Read(const std::string& path) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(path.empty() ? fs::path(".") : fs::path(path), ec);
  if (ec) throw RuntimeError("Der Ordner kann nicht gelesen werden: " + path);
  std::vector<std::string> names;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    std::string name = it->path().filename().string();
    if (MatchesPattern(name, pattern_)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

void FileListBox::SetPath(const std::string& path) {
  auto names = Read(path);
  path_ = path;
  entries_ = std::move(names);
  listIndex_ = -1;
  ++Version;
}

void FileListBox::SetPattern(const std::string& pattern) {
  pattern_ = pattern;
  if (!path_.empty()) Refresh();
}

void FileListBox::Refresh() {
  entries_ = Read(path_);
  listIndex_ = -1;
  ++Version;
}

std::string FileListBox::FileName() const {
  if (listIndex_ < 0 || listIndex_ >= ListCount()) return {};
  return entries_[static_cast<std::size_t>(listIndex_)];
}

void FileListBox::Select(int index) {
  if (index < 0 || index >= ListCount()) return;
  // The listing stays as it is, so Version does not move: the front end
  // only moves its selection, which keeps stepping through long folders fast.
  listIndex_ = index;
  Click();
}

}  // namespace rt

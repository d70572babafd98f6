#include "runtime/file_list_box.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "runtime/common_dialog.h"
#include "runtime/errors.h"

namespace rt {

namespace {

// The length of the well-formed UTF-8 sequence at s[i], or 0 where none starts.
std::size_t Utf8SequenceAt(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  std::size_t n;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07u;
  } else {
    return 0;
  }
  if (s.size() - i < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3Fu);
  }
  static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool IsUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = Utf8SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string ShownName(const std::string& name) {
  if (IsUtf8(name)) return name;
  std::string text;
  text.reserve(name.size() * 2);
  for (const char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      text += ch;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string TextWithReplacements(const std::string& name) {
  std::string text;
  text.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = Utf8SequenceAt(name, i);
    if (n == 0) {
      text += "\xEF\xBF\xBD";
      ++i;
    } else {
      text.append(name, i, n);
      i += n;
    }
  }
  return text;
}

bool ListOrderLess(const std::string& a, const std::string& b) {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::vector<std::string> FileListBox::Read(const std::string& path) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = path.empty() ? fs::path(".") : fs::path(path);
  fs::directory_iterator it(folder, ec);
  std::vector<std::string> names;
  if (ec) {
    // A folder that can be entered but not listed has no entries the user
    // could pick; it is shown empty rather than keeping another folder's.
    std::error_code typeEc;
    if (ec == std::errc::permission_denied && fs::is_directory(folder, typeEc)) return names;
    throw RuntimeError("Der Ordner kann nicht gelesen werden: " + ShownName(path));
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    std::string name = it->path().filename().string();
    if (MatchesPattern(name, pattern_)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), ListOrderLess);
  return names;
}

void FileListBox::SetPath(const std::string& path) {
  // Watched before it is read, so that no change in between is missed.
  watch_.Watch(path);
  std::vector<std::string> names;
  try {
    names = Read(path);
  } catch (...) {
    // The old listing stays, and so does following its folder.
    if (Version > 0) {
      watch_.Watch(path_);
    } else {
      watch_.Stop();
    }
    throw;
  }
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

void FileListBox::MarkSelected(const std::string& name) {
  listIndex_ = IndexOf(name);
}

int FileListBox::IndexOf(const std::string& name) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), name, ListOrderLess);
  if (at == entries_.end() || *at != name) return -1;
  return static_cast<int>(at - entries_.begin());
}

bool FileListBox::Recheck(const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = path_.empty() ? fs::path(".") : fs::path(path_);
  const bool wanted = MatchesPattern(name, pattern_) && fs::is_regular_file(folder / name, ec);
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), name, ListOrderLess);
  const bool listed = at != entries_.end() && *at == name;
  if (wanted == listed) return false;
  if (wanted) {
    entries_.insert(at, name);
  } else {
    entries_.erase(at);
  }
  return true;
}

void FileListBox::TakeChanges() {
  const bool watching = watch_.Watching();
  const FolderWatch::Changes changes = watch_.Take();
  if (!watching || !changes.Any()) return;
  const std::string selected = FileName();
  bool changed = false;
  if (changes.gone) {
    changed = !entries_.empty();
    entries_.clear();
  } else if (changes.rescan) {
    std::vector<std::string> names;
    try {
      names = Read(path_);
    } catch (const std::exception&) {
      // Gone meanwhile: nothing left to pick.
    }
    changed = names != entries_;
    entries_ = std::move(names);
  } else {
    for (const std::string& name : changes.names) changed = Recheck(name) || changed;
  }
  if (!changed) return;
  listIndex_ = selected.empty() ? -1 : IndexOf(selected);
  ++Version;
  Changed();
}

}  // namespace rt

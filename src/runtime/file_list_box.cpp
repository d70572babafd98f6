#include "runtime/file_list_box.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <memory>
#include <system_error>

#include "runtime/errors.h"
#include "runtime/file_names.h"

namespace rt {

namespace {

// The names of a folder's regular files (and of links to one), read as the
// bytes the system gives, a few at a time.
class FolderReader {
 public:
  explicit FolderReader(const std::filesystem::path& folder)
      : dir_(::opendir(folder.c_str())), error_(dir_ ? 0 : errno) {}
  ~FolderReader() {
    if (dir_) ::closedir(dir_);
  }
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;
  // The errno of opening it, 0 where it opened.
  int Error() const { return error_; }
  // The next regular file's name; false at the end. An error while reading
  // ends the listing there, as the end does.
  bool Next(std::string& name) {
    while (dir_) {
      const dirent* entry = ::readdir(dir_);
      if (!entry) {
        ::closedir(dir_);
        dir_ = nullptr;
        return false;
      }
      bool regular = entry->d_type == DT_REG;
      if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
        struct stat st;
        regular = ::fstatat(::dirfd(dir_), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
      }
      if (!regular) continue;
      name.assign(entry->d_name);
      return true;
    }
    return false;
  }
  bool AtEnd() const { return dir_ == nullptr; }

 private:
  DIR* dir_;
  int error_;
};

}  // namespace

// A folder read whole again, a part at each call, while it is followed. A
// folder that cannot be listed (any more) has nothing to pick.
struct FileListBox::Rescan {
  explicit Rescan(const std::filesystem::path& folder) : reader(folder) {}
  FolderReader reader;
  // What was read so far, as runs in list order, each at least twice as
  // long as the next, so that merging them costs each name a few moves.
  std::vector<std::vector<std::string>> runs;
};

FileListBox::FileListBox(std::string name) : Control(std::move(name)) {}

FileListBox::~FileListBox() = default;

std::filesystem::path FileListBox::Folder() const {
  return path_.empty() ? std::filesystem::path(".") : std::filesystem::path(path_);
}

std::vector<std::string> FileListBox::Read(const std::string& path) const {
  namespace fs = std::filesystem;
  const fs::path folder = path.empty() ? fs::path(".") : fs::path(path);
  FolderReader reader(folder);
  std::vector<std::string> names;
  if (reader.Error() != 0) {
    // A folder that can be entered but not listed has no entries the user
    // could pick; it is shown empty rather than keeping another folder's.
    std::error_code typeEc;
    if (reader.Error() == EACCES && fs::is_directory(folder, typeEc)) return names;
    throw RuntimeError("Der Ordner kann nicht gelesen werden: " + ShownName(path));
  }
  for (std::string name; reader.Next(name);)
    if (MatchesPattern(name, pattern_)) names.push_back(name);
  std::sort(names.begin(), names.end(), ListOrderLess);
  return names;
}

void FileListBox::Relisted(std::vector<std::string> names) {
  entries_ = std::move(names);
  listIndex_ = -1;
  edits_ = Edits{};
  // Whatever was pending concerned the listing just replaced.
  rescan_.reset();
  carried_.clear();
  ++Version;
  MarkChanged();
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
  Relisted(std::move(names));
}

void FileListBox::SetPattern(const std::string& pattern) {
  pattern_ = pattern;
  if (!path_.empty()) Refresh();
}

void FileListBox::Refresh() {
  Relisted(Read(path_));
}

std::string FileListBox::FileName() const {
  if (listIndex_ < 0 || listIndex_ >= ListCount()) return {};
  return entries_[static_cast<std::size_t>(listIndex_)];
}

void FileListBox::Select(int index) {
  if (index < 0 || index >= ListCount()) return;
  // The listing stays as it is, so Version does not move: the front end
  // only moves its selection, which keeps stepping through long folders fast.
  if (listIndex_ != index) {
    listIndex_ = index;
    MarkChanged();
  }
  Click();
}

void FileListBox::MarkSelected(const std::string& name) {
  const int index = IndexOf(name);
  if (listIndex_ == index) return;
  listIndex_ = index;
  MarkChanged();
}

int FileListBox::IndexOf(const std::string& name) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), name, ListOrderLess);
  if (at == entries_.end() || *at != name) return -1;
  return static_cast<int>(at - entries_.begin());
}

bool FileListBox::Recheck(const std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  const fs::path folder = Folder();
  // Which of the names are to go and which to come, with the row before
  // which each new one goes once the others have gone; all come out
  // sorted, since the names are.
  Edits edits{false, {}, {}, {}};
  std::vector<std::string> coming;
  std::vector<std::size_t> before;
  auto from = entries_.begin();
  for (const std::string& name : names) {
    std::error_code ec;
    const bool wanted = MatchesPattern(name, pattern_) && fs::is_regular_file(folder / name, ec);
    from = std::lower_bound(from, entries_.end(), name, ListOrderLess);
    const bool listed = from != entries_.end() && *from == name;
    const auto row = static_cast<std::size_t>(from - entries_.begin());
    if (wanted && !listed) {
      coming.push_back(name);
      before.push_back(row - edits.removed.size());
    }
    if (!wanted && listed) edits.removed.push_back(static_cast<int>(row));
  }
  if (edits.removed.empty() && coming.empty()) return false;

  // One pass to close the gaps, one from the end to open the new rows: each
  // entry moves at most twice, however many names changed.
  if (!edits.removed.empty()) {
    auto out = entries_.begin() + edits.removed.front();
    std::size_t next = 0;
    for (auto in = out; in != entries_.end(); ++in) {
      if (next < edits.removed.size() && in - entries_.begin() == edits.removed[next]) {
        edits.removedNames.push_back(std::move(*in));
        ++next;
        continue;
      }
      *out++ = std::move(*in);
    }
    entries_.erase(out, entries_.end());
  }
  if (!coming.empty()) {
    std::size_t kept = entries_.size();
    entries_.resize(kept + coming.size());
    edits.inserted.resize(coming.size());
    for (std::size_t left = coming.size(); left > 0; --left) {
      const std::size_t at = before[left - 1];
      const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(at);
      std::move_backward(first, entries_.begin() + static_cast<std::ptrdiff_t>(kept),
                         entries_.begin() + static_cast<std::ptrdiff_t>(kept + left));
      kept = at;
      entries_[at + left - 1] = std::move(coming[left - 1]);
      edits.inserted[left - 1] = static_cast<int>(at + left - 1);
    }
  }
  edits_ = std::move(edits);
  return true;
}

namespace {

std::vector<std::string> Merged(std::vector<std::string>& a, std::vector<std::string>& b) {
  std::vector<std::string> merged;
  merged.reserve(a.size() + b.size());
  std::merge(std::make_move_iterator(a.begin()), std::make_move_iterator(a.end()),
             std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()),
             std::back_inserter(merged), ListOrderLess);
  return merged;
}

}  // namespace

bool FileListBox::ReadOn(Rescan& scan) {
  std::vector<std::string> part;
  std::string name;
  for (std::size_t n = 0; n < kNamesPerTurn && scan.reader.Next(name); ++n)
    if (MatchesPattern(name, pattern_)) part.push_back(name);
  // Each part sorted on its own and merged in as a merge sort would: no
  // call sorts the whole folder, and each name is moved a few times in all.
  std::sort(part.begin(), part.end(), ListOrderLess);
  scan.runs.push_back(std::move(part));
  const bool done = scan.reader.AtEnd();
  while (scan.runs.size() > 1 &&
         (done || scan.runs.back().size() * 2 > scan.runs[scan.runs.size() - 2].size())) {
    std::vector<std::string> last = std::move(scan.runs.back());
    scan.runs.pop_back();
    scan.runs.back() = Merged(scan.runs.back(), last);
  }
  return done;
}

bool FileListBox::Replace(std::vector<std::string> names) {
  // Both are in list order, so one walk finds the rows gone and come.
  Edits edits{false, {}, {}, {}};
  std::size_t i = 0, j = 0;
  while (i < entries_.size() || j < names.size()) {
    if (i < entries_.size() && j < names.size() && entries_[i] == names[j]) {
      ++i, ++j;
    } else if (j == names.size() || (i < entries_.size() && ListOrderLess(entries_[i], names[j]))) {
      edits.removedNames.push_back(std::move(entries_[i]));
      edits.removed.push_back(static_cast<int>(i++));
    } else {
      edits.inserted.push_back(static_cast<int>(j++));
    }
  }
  if (edits.removed.empty() && edits.inserted.empty()) return false;
  entries_ = std::move(names);
  edits_ = std::move(edits);
  return true;
}

void FileListBox::TakeChanges() {
  const bool following = watch_.Following();
  // While a folder is read whole, the names changed meanwhile are kept to be
  // checked after it, up to a bound; beyond it the system's own queue
  // overflows, and the folder is read once more.
  constexpr std::size_t kMostCarried = 64 * kNamesPerTurn;
  const std::size_t room = carried_.size() < kMostCarried ? kNamesPerTurn : 0;
  FolderWatch::Changes changes = watch_.Take(room);
  if (!following) {
    rescan_.reset();
    carried_.clear();
    return;
  }
  const std::string selected = FileName();
  bool changed = false;
  if (changes.gone) {
    rescan_.reset();
    carried_.clear();
    changed = Replace({});
  } else {
    // A folder back at its path is read whole, as after lost events.
    if (changes.rescan || changes.back) {
      rescan_ = std::make_unique<Rescan>(Folder());
      carried_.clear();
    }
    carried_.insert(carried_.end(), std::make_move_iterator(changes.names.begin()),
                    std::make_move_iterator(changes.names.end()));
    if (rescan_) {
      if (ReadOn(*rescan_)) {
        std::vector<std::string> names =
            rescan_->runs.empty() ? std::vector<std::string>{} : std::move(rescan_->runs.front());
        rescan_.reset();
        changed = Replace(std::move(names));
      }
    } else if (!carried_.empty()) {
      const auto cut =
          carried_.begin() + static_cast<std::ptrdiff_t>(std::min(carried_.size(), kNamesPerTurn));
      std::vector<std::string> names(std::make_move_iterator(carried_.begin()),
                                     std::make_move_iterator(cut));
      carried_.erase(carried_.begin(), cut);
      std::sort(names.begin(), names.end(), ListOrderLess);
      names.erase(std::unique(names.begin(), names.end()), names.end());
      changed = Recheck(names);
    }
  }
  if (!changed) return;
  listIndex_ = selected.empty() ? -1 : IndexOf(selected);
  ++Version;
  MarkChanged();
  Changed();
}

}  // namespace rt

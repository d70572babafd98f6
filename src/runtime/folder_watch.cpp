#include "runtime/folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace rt {

namespace {

// What changes a listing of names: entries made, deleted, or moved in or
// out (a rename is both). Writes into a file leave its name as it is.
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
// The folder and the folders on the way to it alike: a name on the way can
// come or go by any entry event, and a folder on the way can go itself.
// IN_ONLYDIR: a path that is no folder is not watched.
constexpr std::uint32_t kFolderEvents = kEntryEvents | kSelfEvents | IN_ONLYDIR;

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::Keep(std::vector<Way> ways, int folder, const std::vector<int>& added) {
  // The system gives a folder watched twice the same watch: only what is
  // no longer used is ended.
  const auto used = [&](int wd) {
    if (wd == folder) return true;
    for (const Way& way : ways)
      if (way.wd == wd) return true;
    return false;
  };
  std::vector<int> ended;
  const auto end = [&](int wd) {
    if (wd < 0 || used(wd) || std::find(ended.begin(), ended.end(), wd) != ended.end()) return;
    ::inotify_rm_watch(fd_, wd);
    ended.push_back(wd);
  };
  end(watch_);
  for (const Way& way : ways_) end(way.wd);
  for (const int wd : added) end(wd);
  watch_ = folder;
  ways_ = std::move(ways);
}

bool FolderWatch::Watch(const std::string& folder) {
  if (fd_ < 0) return false;
  folder_ = folder;
  // The current directory stays the folder that went: one made again at its
  // name is another, which the names it lists would not load from.
  seeks_ = !folder.empty();
  if (!seeks_) {
    const int next = ::inotify_add_watch(fd_, ".", kFolderEvents);
    Keep({}, next < 0 ? -1 : next, {});
    return watch_ >= 0;
  }
  Seek();
  // A folder that is not there now is not waited for.
  if (watch_ < 0) Stop();
  return watch_ >= 0;
}

void FolderWatch::Stop() {
  Keep({}, -1, {});
  seeks_ = false;
}

std::vector<std::string> FolderWatch::Steps() const {
  const bool absolute = folder_.front() == '/';
  std::vector<std::string> steps{absolute ? "/" : "."};
  std::string path = absolute ? "" : ".";
  for (std::size_t start = 0; start <= folder_.size();) {
    std::size_t end = folder_.find('/', start);
    if (end == std::string::npos) end = folder_.size();
    const std::string part = folder_.substr(start, end - start);
    if (!part.empty() && part != ".") {
      path += '/';
      path += part;
      steps.push_back(path);
    }
    start = end + 1;
  }
  return steps;
}

bool FolderWatch::Seek() {
  const std::vector<std::string> steps = Steps();
  const std::size_t last = steps.size() - 1;
  const int before = watch_;
  std::vector<int> added;
  std::vector<Way> ways;
  int folder = -1;
  // From the folder above the deepest one on the path that exists, down as
  // far as the path leads: each folder is watched before the one it holds
  // is looked at, so that a part that comes or goes meanwhile is seen. A
  // walk that finds its first folder gone already starts again.
  for (int attempt = 0; attempt < 8 && ways.empty() && folder < 0; ++attempt) {
    std::size_t deepest = last;
    while (deepest > 0 && !IsFolder(steps[deepest])) --deepest;
    for (std::size_t step = deepest > 0 ? deepest - 1 : 0;; ++step) {
      const int wd = ::inotify_add_watch(fd_, steps[step].c_str(), kFolderEvents);
      if (wd >= 0) {
        added.push_back(wd);
        if (step == last) {
          folder = wd;
          break;
        }
        ways.push_back({wd, steps[step + 1].substr(steps[step + 1].rfind('/') + 1)});
      } else if (step == last || !IsFolder(steps[step])) {
        break;
      }
      // A folder on the way that may be passed but not read (mode 711, say)
      // cannot be watched; the folder below it still can.
    }
  }
  // Kept: the folder with the one holding it, or the one that waits for the
  // next name with the one holding that.
  const std::size_t keep = folder >= 0 ? 1 : 2;
  if (ways.size() > keep) ways.erase(ways.begin(), ways.end() - static_cast<std::ptrdiff_t>(keep));
  Keep(std::move(ways), folder, added);
  return watch_ >= 0 && watch_ != before;
}

FolderWatch::Changes FolderWatch::Take(std::size_t enough) {
  Changes changes;
  if (fd_ < 0) return changes;
  const int before = watch_;
  bool renewed = false;  // another folder is watched than at the start
  const auto seek = [&] {
    if (seeks_ && Seek()) renewed = true;
  };
  alignas(inotify_event) char buffer[16 * 1024];
  while (changes.names.size() < enough) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more pending
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      at += sizeof(inotify_event) + event.len;
      if (event.mask & IN_Q_OVERFLOW) {
        changes.rescan = true;
        // The way's events may be among those lost.
        seek();
        continue;
      }
      // Events of folders watched before, still queued, are no concern.
      if (event.wd < 0) continue;
      const bool self = (event.mask & (kSelfEvents | IN_IGNORED)) != 0;
      std::string entry(name, event.len > 0 ? ::strnlen(name, event.len) : 0);
      bool onTheWay = false;
      for (const Way& way : ways_)
        if (way.wd == event.wd && (self || (!entry.empty() && entry == way.next))) onTheWay = true;
      if (onTheWay) seek();
      if (event.wd != watch_) continue;
      if (self) {
        // A folder moved away goes on sending its events: it is no longer
        // watched once the path is walked again.
        if (seeks_) {
          seek();
        } else {
          Keep({}, -1, {});
        }
        // Still watched where the path leads to the same folder (an unmount
        // beneath it, say): it is read whole.
        if (watch_ == event.wd) renewed = true;
        continue;
      }
      if (!entry.empty()) changes.names.push_back(std::move(entry));
    }
  }
  changes.gone = watch_ < 0 && before >= 0;
  changes.back = watch_ >= 0 && renewed;
  // The names concern a folder that went, or one that is read whole.
  if (changes.gone || changes.back) changes.names.clear();
  std::sort(changes.names.begin(), changes.names.end());
  changes.names.erase(std::unique(changes.names.begin(), changes.names.end()), changes.names.end());
  return changes;
}

}  // namespace rt

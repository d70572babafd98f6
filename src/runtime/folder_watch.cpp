#include "runtime/folder_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Ends the watch `wd` unless `other` shares it (a path that leads to a folder
// on its own way), and forgets it.
void Unwatch(int fd, int& wd, int other) {
  if (wd >= 0 && wd != other) ::inotify_rm_watch(fd, wd);
  wd = -1;
}

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::Watch(const std::string& folder) {
  if (fd_ < 0) return false;
  DropWay();
  folder_ = folder;
  // The current directory stays the folder that went: one made again at its
  // name is another, which the names it lists would not load from.
  seeks_ = !folder.empty();
  if (!seeks_) {
    // The same folder gives the same watch back.
    const int next = ::inotify_add_watch(fd_, ".", kFolderEvents);
    if (watch_ >= 0 && watch_ != next) ::inotify_rm_watch(fd_, watch_);
    watch_ = next < 0 ? -1 : next;
    return watch_ >= 0;
  }
  Seek();
  if (watch_ < 0) {
    // A folder that is not there now is not waited for.
    DropWay();
    seeks_ = false;
  }
  return watch_ >= 0;
}

void FolderWatch::Stop() {
  DropWay();
  Unwatch(fd_, watch_, -1);
  seeks_ = false;
}

void FolderWatch::DropWay() {
  Unwatch(fd_, way_, watch_);
  next_.clear();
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
  const auto nameOf = [&](std::size_t step) {
    return steps[step].substr(steps[step].rfind('/') + 1);
  };
  const int before = watch_;
  // Reached the folder: where its path ends in a link, the link's folder is
  // watched too.
  const auto reached = [&](int folder) {
    if (watch_ >= 0 && watch_ != folder) Unwatch(fd_, watch_, way_);
    watch_ = folder;
    struct stat st;
    if (last > 0 && ::lstat(steps[last].c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      const int way = ::inotify_add_watch(fd_, steps[last - 1].c_str(), kFolderEvents);
      if (way != way_) DropWay();
      way_ = way < 0 ? -1 : way;
      next_ = nameOf(last);
    } else {
      DropWay();
    }
    return watch_ != before;
  };
  const int folder = ::inotify_add_watch(fd_, steps[last].c_str(), kFolderEvents);
  if (folder >= 0) return reached(folder);
  Unwatch(fd_, watch_, way_);
  // The nearest folder above that exists, then down again as far as the
  // path leads now: a part may have come between its look-up and the watch
  // of the folder that holds it.
  for (std::size_t step = last; step-- > 0;) {
    int way = ::inotify_add_watch(fd_, steps[step].c_str(), kFolderEvents);
    if (way < 0) continue;
    for (;;) {
      if (way != way_) DropWay();
      way_ = way;
      next_ = nameOf(step + 1);
      const int below = ::inotify_add_watch(fd_, steps[step + 1].c_str(), kFolderEvents);
      if (below < 0) return false;
      if (++step == last) return reached(below);
      way = below;
    }
  }
  DropWay();
  return false;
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
        if (way_ >= 0) seek();
        continue;
      }
      // Events of folders watched before, still queued, are no concern.
      if (event.wd < 0) continue;
      const bool self = (event.mask & (kSelfEvents | IN_IGNORED)) != 0;
      if (event.wd == way_ &&
          (self || (event.len > 0 && next_ == std::string(name, ::strnlen(name, event.len)))))
        seek();
      if (event.wd != watch_) continue;
      if (self) {
        // A folder moved away goes on sending its events; stop them.
        Unwatch(fd_, watch_, way_);
        seek();
        continue;
      }
      if (event.len > 0) changes.names.emplace_back(name, ::strnlen(name, event.len));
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

#include "runtime/folder_watch.h"

#include <sys/inotify.h>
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

}  // namespace

FolderWatch::FolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::Watch(const std::string& folder) {
  if (fd_ < 0) return false;
  const std::string path = folder.empty() ? std::string(".") : folder;
  // IN_ONLYDIR: a path that is no folder is not watched. The same folder
  // gives the same watch back.
  const int next = ::inotify_add_watch(fd_, path.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
  if (watch_ >= 0 && watch_ != next) ::inotify_rm_watch(fd_, watch_);
  watch_ = next < 0 ? -1 : next;
  return watch_ >= 0;
}

void FolderWatch::Stop() {
  if (watch_ >= 0) ::inotify_rm_watch(fd_, watch_);
  watch_ = -1;
}

FolderWatch::Changes FolderWatch::Take(std::size_t enough) {
  Changes changes;
  if (fd_ < 0) return changes;
  alignas(inotify_event) char buffer[16 * 1024];
  while (changes.names.size() < enough && !changes.gone) {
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
        continue;
      }
      // Events of a folder watched before, still queued, are no concern.
      if (watch_ < 0 || event.wd != watch_) continue;
      if (event.mask & (kSelfEvents | IN_IGNORED)) {
        changes.gone = true;
        continue;
      }
      if (event.len > 0) changes.names.emplace_back(name, ::strnlen(name, event.len));
    }
  }
  if (changes.gone) {
    // A folder moved away goes on sending its events; stop them.
    Stop();
    changes.names.clear();
  }
  std::sort(changes.names.begin(), changes.names.end());
  changes.names.erase(std::unique(changes.names.begin(), changes.names.end()), changes.names.end());
  return changes;
}

}  // namespace rt

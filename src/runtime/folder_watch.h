// Change notification for one folder at a time, from the file system itself
// (no polling): which names in the folder were added, removed or renamed,
// and whether the folder itself went away. Nothing is read or
// reported while the folder does not change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Watches `folder` (empty: the current directory) instead of the one
  // watched so far. False where the system cannot watch it; then nothing is
  // reported until the next Watch.
  bool Watch(const std::string& folder);
  void Stop();
  bool Watching() const { return watch_ >= 0; }

  // A descriptor that turns readable when changes are pending, for the event
  // loop to wait on; -1 where the system offers no notification.
  int Handle() const { return fd_; }

  struct Changes {
    std::vector<std::string> names;  // entries concerned, each once, as bytes
    bool rescan = false;             // events were lost: read the folder whole
    bool gone = false;               // the folder was removed or moved away
    bool Any() const { return rescan || gone || !names.empty(); }
  };
  // What is pending, without waiting; reading stops once `enough` names are
  // there, and the rest stays pending (the handle stays readable). After
  // `gone` nothing more is watched.
  Changes Take(std::size_t enough = SIZE_MAX);

 private:
  int fd_ = -1;
  int watch_ = -1;
};

}  // namespace rt

// Change notification for one folder at a time, from the file system itself
// (no polling): which names in the folder were added, removed or renamed,
// whether the folder itself went away, and when its path leads to a folder
// again. Nothing is read or reported while nothing on the way changes.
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
  // The folder is watched, or, while it is gone, the way to its path.
  bool Following() const { return watch_ >= 0 || way_ >= 0; }

  // A descriptor that turns readable when changes are pending, for the event
  // loop to wait on; -1 where the system offers no notification.
  int Handle() const { return fd_; }

  struct Changes {
    std::vector<std::string> names;  // entries concerned, each once, as bytes
    bool rescan = false;             // events were lost: read the folder whole
    bool gone = false;               // the folder was removed or moved away
    bool back = false;               // the path leads to a folder again (the same name made
                                     // again, or a link now leading elsewhere): read it whole
    bool Any() const { return rescan || gone || back || !names.empty(); }
  };
  // What is pending, without waiting; reading stops once `enough` names are
  // there, and the rest stays pending (the handle stays readable). After
  // `gone` the folder's path is watched for its return (but for the current
  // directory, which a folder made again is not), and `back` tells of it.
  Changes Take(std::size_t enough = SIZE_MAX);

 private:
  // The folder's path as the system walks it: the start ("/" or ".") and
  // each part's path after it, the last the folder's own.
  std::vector<std::string> Steps() const;
  // Watches the folder where its path leads to one, and, where the path
  // ends in a link, the folder holding the link (the link may change with
  // no event in the folder it leads to). Otherwise watches the nearest
  // folder on the way that exists, for the next part's name to appear.
  // True where the folder watched now is another one than before.
  bool Seek();
  void DropWay();

  int fd_ = -1;
  int watch_ = -1;
  std::string folder_;  // as given to Watch
  bool seeks_ = false;  // the path is followed when the folder goes
  int way_ = -1;        // the folder on the way that is watched, or -1
  std::string next_;    // the name on the way that way_ waits for
};

}  // namespace rt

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
  bool Following() const { return watch_ >= 0 || !ways_.empty(); }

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
  // A folder on the folder's path, watched for the name of the next part
  // coming or going (and for going itself).
  struct Way {
    int wd;
    std::string next;
  };
  // The folder's path as the system walks it: the start ("/" or ".") and
  // each part's path after it, the last the folder's own.
  std::vector<std::string> Steps() const;
  // Watches the folder where its path leads to one, with the folder holding
  // it; otherwise the nearest folder on the path that exists, for the next
  // name to appear, with the folder holding that one. The folder above is
  // what tells of a removal: a folder in use (the process's current
  // directory, or one below it) tells nothing itself when it is deleted,
  // and a link can be made to lead elsewhere with no change in the folder
  // it led to. True where the folder watched now is another one than
  // before.
  bool Seek();
  // Makes these the watches, ending every other one (those given too).
  void Keep(std::vector<Way> ways, int folder, const std::vector<int>& added);

  int fd_ = -1;
  int watch_ = -1;
  std::string folder_;  // as given to Watch
  bool seeks_ = false;  // the path is followed when the folder goes
  std::vector<Way> ways_;
};

}  // namespace rt

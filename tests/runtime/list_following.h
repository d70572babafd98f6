// Following a file list in a test as the front end's event loop does: the
// list's notification handle waited on, TakeChanges while it has work.
#pragma once

#include <poll.h>

#include <chrono>
#include <string>
#include <vector>

#include "runtime/file_list_box.h"

namespace testing_support {

// Follows the list as the front end's event loop does until it shows
// `listed`; false where it does not by the deadline, which only ends a
// failing test.
inline bool AwaitListing(rt::FileListBox& list, const std::vector<std::string>& listed) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + seconds(10);
  while (list.Entries() != listed) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{list.ChangeHandle(), POLLIN, 0};
    if (list.Busy() || ::poll(&ready, 1, static_cast<int>(left)) > 0) list.TakeChanges();
  }
  return true;
}

}  // namespace testing_support

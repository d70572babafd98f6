// Following a file list in a test as the front end's event loop does: the
// list's notification handle waited on, TakeChanges while it has work.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "runtime/file_list_box.h"

namespace testing_support {

// The event loop's part, as the front end plays it: the handle waited on,
// TakeChanges at each turn while the list has work carried over, until
// `done` holds. After each change of the listing `check`, where given, gets
// the listing before it. The deadline only ends a failing test instead of
// hanging it.
inline bool FollowUntil(rt::FileListBox& list, const std::function<bool()>& done,
                        const std::function<void(const std::vector<std::string>&)>& check,
                        std::chrono::seconds most = std::chrono::seconds(60)) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + most;
  while (!done()) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd ready{list.ChangeHandle(), POLLIN, 0};
    if (!list.Busy() && ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, 100))) <= 0)
      continue;
    const std::vector<std::string> before = check ? list.Entries() : std::vector<std::string>{};
    const auto version = list.Version;
    list.TakeChanges();
    if (check && list.Version != version) check(before);
  }
  return true;
}

// Follows the list as the front end's event loop does until it shows
// `listed`; false where it does not by the deadline, which only ends a
// failing test.
inline bool AwaitListing(rt::FileListBox& list, const std::vector<std::string>& listed) {
  return FollowUntil(
      list, [&] { return list.Entries() == listed; }, nullptr, std::chrono::seconds(10));
}

}  // namespace testing_support

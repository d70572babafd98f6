// Test support for opening pictures: a scratch folder of small bitmaps, and a
// dialog host that plays back the user's answers and keeps what was asked.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/color.h"
#include "runtime/common_dialog.h"

namespace testing_support {

namespace fs = std::filesystem;

// A folder under the temporary directory (or under `base`), removed with
// everything in it afterwards. The process's current directory is put back
// too, since tests start windows in its folders.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& base = fs::temp_directory_path())
      : saved_(fs::current_path()) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("quillet-") + test->test_suite_name() + "-" + test->name();
    for (char& ch : name)
      if (ch == '/') ch = '_';
    // The process id keeps two runs of the suite at once (two build trees)
    // out of each other's folders.
    root_ = base / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::current_path(saved_, ec);
    fs::remove_all(root_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The path of `relative`, its folders made.
  std::string Path(const std::string& relative) const {
    const fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    return p.string();
  }
  // The folder `relative` as the file list is pointed at it, ending in "/".
  std::string Folder(const std::string& relative) const {
    fs::create_directories(root_ / relative);
    return (root_ / relative).string() + "/";
  }
  // A 24-bit bitmap of 4 x 3 pixels in one colour.
  std::string Bitmap(const std::string& relative, rt::Color color) const {
    const std::string path = Path(relative);
    constexpr int kW = 4, kH = 3, kRow = 12;  // 4 * 3 bytes, already a multiple of 4
    std::vector<std::uint8_t> f(54 + kRow * kH, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<std::uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kW);
    put32(22, kH);
    f[26] = 1;
    f[28] = 24;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const std::size_t at = 54 + static_cast<std::size_t>(y * kRow + x * 3);
        f[at] = static_cast<std::uint8_t>(rt::BlueOf(color));
        f[at + 1] = static_cast<std::uint8_t>(rt::GreenOf(color));
        f[at + 2] = static_cast<std::uint8_t>(rt::RedOf(color));
      }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    return path;
  }
  // A file that is no picture.
  std::string Junk(const std::string& relative) const {
    const std::string path = Path(relative);
    std::ofstream(path) << "no picture at all";
    return path;
  }

 private:
  fs::path saved_;
  fs::path root_;
};

// Plays back the user's answers to the dialogs in order and records every
// request; an unexpected dialog counts as a cancel and fails the test. It is
// the dialog host of the platforms it is given to.
class ScriptedDialogs : public rt::DialogHost {
 public:
  ScriptedDialogs() = default;
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  void ChooseFile(std::string path, int filterIndex = 1) {
    opens_.push_back(rt::OpenResult{std::move(path), filterIndex});
  }
  void CancelOpen() { opens_.push_back(std::nullopt); }
  void ChooseColor(rt::Color c) { colors_.push_back(c); }
  void CancelColor() { colors_.push_back(std::nullopt); }

  std::optional<rt::OpenResult> ShowOpen(const rt::OpenRequest& request) override {
    openRequests.push_back(request);
    return Next(opens_);
  }
  std::optional<rt::Color> ShowColor(rt::Color start, std::int32_t flags) override {
    colorRequests.emplace_back(start, flags);
    return Next(colors_);
  }

  std::vector<rt::OpenRequest> openRequests;
  std::vector<std::pair<rt::Color, std::int32_t>> colorRequests;

 private:
  template <typename T>
  static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
    if (answers.empty()) {
      ADD_FAILURE() << "a dialog nobody expected";
      return std::nullopt;
    }
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }

  std::deque<std::optional<rt::OpenResult>> opens_;
  std::deque<std::optional<rt::Color>> colors_;
};

// The unprivileged user "nobody", for checks of what root's rights hide:
// a child process drops them, as the tests may run as root.
inline constexpr uid_t kNobody = 65534;

inline bool BecomeNobody() {
  return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
}

// Whether a child of this process can drop root's privileges.
inline bool CanBecomeNobody() {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(BecomeNobody() ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Whether "nobody" can enter `folder`, every folder above it included.
inline bool NobodyCanEnter(const fs::path& folder) {
  const pid_t child = ::fork();
  if (child == 0) std::_Exit(BecomeNobody() && ::access(folder.c_str(), X_OK) == 0 ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A folder for scratch files that "nobody" can reach: the temporary
// directory, unless it is private to its owner (as TMPDIR often is), then the
// system's own.
inline fs::path ReachableByNobody() {
  for (const fs::path& base : {fs::temp_directory_path(), fs::path("/tmp"), fs::path("/var/tmp")})
    if (NobodyCanEnter(base)) return base;
  return {};
}

}  // namespace testing_support

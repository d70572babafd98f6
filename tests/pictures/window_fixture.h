// A started headless window in a scratch folder, with scripted dialogs, and a
// snapshot of everything opening a picture may change.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pictures/picture_files.h"
#include "window/test_window.h"

namespace testing_support {

// What opening a picture shows: the canvas, the zoom view, the list, the path
// box and the process's current directory.
struct OpenState {
  rt::PicturePtr canvas;
  rt::PicturePtr view;
  std::uint64_t viewRefreshes = 0;
  float viewWidth = 0, viewHeight = 0;
  std::string listPath;
  std::vector<std::string> listed;
  std::string pathBox;
  std::filesystem::path cwd;
  bool operator==(const OpenState&) const = default;
};

class PicturesWindow : public ::testing::Test {
 protected:
  // The window starts, at its first use, with the current directory at the
  // scratch folder "start".
  PicturesWindow() { std::filesystem::current_path(files.Folder("start")); }

  TestWindow& tw() {
    if (!win) win = std::make_unique<TestWindow>(rt::ScreenMetrics{}, &dialogs);
    return *win;
  }
  window::frmQuillet& w() { return tw().w; }
  void Open() { w().mnuOpen.Click(); }
  void SelectEntry(const std::string& name) {
    const auto& e = w().File1.Entries();
    const auto at = std::find(e.begin(), e.end(), name);
    ASSERT_NE(at, e.end()) << name << " is not listed";
    w().File1.Select(static_cast<int>(at - e.begin()));
  }
  rt::Color CanvasAt(int x, int y) { return tw().Pixel(x, y); }
  rt::Color ViewAt(int x, int y) { return w().Image1.Picture->region.at(x, y); }
  std::vector<std::string>& Failures() { return tw().sink.failures; }

  OpenState Observed() {
    return {w().Picture1.Picture(), w().Image1.Picture, w().Image1.RefreshCount,
            w().Image1.Width,       w().Image1.Height,  w().File1.Path(),
            w().File1.Entries(),    w().Text3.Text,     std::filesystem::current_path()};
  }

  ScratchFolder files;
  ScriptedDialogs dialogs;
  std::unique_ptr<TestWindow> win;
};

}  // namespace testing_support

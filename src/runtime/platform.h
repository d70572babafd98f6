// The platform the window runs on, as one object: the system colours, the
// screen metrics, where failures of event handlers go, who shows the dialogs,
// and the process's current directory. main makes one, the front end fills it
// from the desktop, and the window takes it at construction; a test makes its
// own, which starts with the headless values.
#pragma once

#include <string>

#include "runtime/color.h"
#include "runtime/screen.h"

namespace rt {

class EventSink;
class DialogHost;

// The process's current directory, which a confirmed Open dialog and a
// dropped file move and where names without a folder are looked up. Every
// read and move of it goes through here. The directory the process had when
// this was made is put back when it goes, so that a window's life (a test's)
// leaves the process where it found it.
class CurrentDirectory {
 public:
  CurrentDirectory();
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

  // The directory's path; empty where the system cannot give it.
  std::string Path() const;
  // Moves to the folder; a folder that cannot be entered leaves it where it is.
  void MoveTo(const std::string& folder);
  // Moves to the folder of a file's path; a bare name moves nothing.
  void MoveToFolderOf(const std::string& fileName);

 private:
  std::string start_;
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  SystemPalette palette;
  ScreenMetrics screen;              // Screen.TwipsPerPixelX and Y
  EventSink* eventSink = nullptr;    // nullptr drops failures silently
  DialogHost* dialogHost = nullptr;  // nullptr makes every Show call fail
  CurrentDirectory currentDirectory;

  Color Resolve(Color c) const { return ResolveColor(c, palette); }
};

}  // namespace rt

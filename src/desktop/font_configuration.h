// The font configuration read while the application connects to the display.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace desktop {

// Qt's font database on this platform is made from fontconfig's
// configuration, which fontconfig reads and parses (its XML files, its
// caches) the first time it is asked, at the window's first text: the
// largest single step of the start. Made before the QApplication, this reads
// it on a thread of its own meanwhile, where the start mostly waits for the
// display; Wait() before the first widget, after which Qt's own request finds
// the configuration read (the same one: fontconfig keeps one for the
// process). Where no thread can be started, Qt reads it as before.
class FontConfigurationReader {
 public:
  FontConfigurationReader();
  ~FontConfigurationReader();
  FontConfigurationReader(const FontConfigurationReader&) = delete;
  FontConfigurationReader& operator=(const FontConfigurationReader&) = delete;

  // Returns once the configuration has been read; at once after the first.
  void Wait();

 private:
  // fontconfig's parser goes a few dozen KiB deep; room to spare for the
  // sanitizers' builds.
  static constexpr std::size_t kStackBytes = 2 * 1024 * 1024;
  static constexpr std::size_t kGuardBytes = 4096;
  pthread_t thread_{};
  void* stack_ = nullptr;  // the stack's mapping, guard page included
  bool running_ = false;
};

}  // namespace desktop

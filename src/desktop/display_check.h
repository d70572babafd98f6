// Starting without a usable window system: Qt would print English messages
// and abort. The program says so in German and ends with status 1 instead.
#pragma once

namespace desktop {

// Held while the QApplication is made. Qt's messages meanwhile are kept
// back; should Qt find no platform it can use (no display, no plugin), the
// program prints its own message and exits with kNoDisplayStatus. Once the
// application stands, Release() hands the kept messages on as Qt would have
// printed them.
class DisplayCheck {
 public:
  DisplayCheck();
  ~DisplayCheck();
  DisplayCheck(const DisplayCheck&) = delete;
  DisplayCheck& operator=(const DisplayCheck&) = delete;
  void Release();
};

inline constexpr int kNoDisplayStatus = 1;

// The text printed when no window system can be used.
extern const char* const kNoDisplayMessage;

// On a Wayland session without an X display, where nothing else is asked
// for, Qt is pointed at Wayland rather than X11.
void PreferWaylandWithoutX();

}  // namespace desktop

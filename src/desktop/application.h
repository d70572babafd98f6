// Process-wide preparation of the Qt application for the editor.
#pragma once

#include "runtime/platform.h"

class QApplication;

namespace desktop {

// The application's id on the desktop: the name of its desktop entry, its
// metainfo and its icon in the icon theme.
inline constexpr char kApplicationId[] = "org.quillet.Quillet";
// The window's class, which docks match against the entry's StartupWMClass.
inline constexpr char kWindowClass[] = "Quillet";

// Sets the default font, makes Qt's own texts German (its translations are
// loaded when first needed), sets the window icon and names the application
// to the desktop.
void PrepareApplication(QApplication& app);

// The platform as the desktop gives it: the system colours from the
// application's palette, the screen metrics from the primary screen's logical
// resolution. Made once the application exists.
class DesktopPlatform : public rt::Platform {
 public:
  DesktopPlatform();
};

// Makes SIGTERM end the program as closing its window does: the windows
// close, nothing is saved and the process exits with status 0.
void CloseOnTermination(QApplication& app);

}  // namespace desktop

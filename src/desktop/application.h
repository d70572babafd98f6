// Process-wide preparation of the Qt application for the editor.
#pragma once

#include <QImage>

class QApplication;

namespace desktop {

// Fills the platform stand-in from the desktop: the system colours, the screen
// metrics and the default font; loads the German translations of Qt's own
// dialogs and sets the window icon.
void PrepareApplication(QApplication& app);

// The program's icon: 32 x 32 pixels, 256 colours.
QImage MakeIcon();

}  // namespace desktop

// Process-wide preparation of the Qt application for the editor.
#pragma once

#include <QByteArray>
#include <QImage>

class QApplication;

namespace desktop {

// The application's id on the desktop: the name of its desktop entry, its
// metainfo and its icon in the icon theme.
inline constexpr char kApplicationId[] = "org.quillet.Quillet";
// The window's class, which docks match against the entry's StartupWMClass.
inline constexpr char kWindowClass[] = "Quillet";

// Fills the platform stand-in from the desktop: the system colours, the screen
// metrics and the default font; loads the German translations of Qt's own
// dialogs, sets the window icon and names the application to the desktop.
void PrepareApplication(QApplication& app);

// Makes SIGTERM end the program as closing its window does: the windows
// close, nothing is saved and the process exits with status 0.
void CloseOnTermination(QApplication& app);

// The program's icon: 32 x 32 pixels, 256 colours. The window shows it.
QImage MakeIcon();
// The same picture drawn for another size of the icon theme (16, 22, 24, 32,
// 48, 64, 128 or 256 pixels), each with whole-pixel cells and lines.
QImage MakeIcon(int size);
// The same picture as an SVG document, for the scalable icon.
QByteArray MakeIconSvg();

}  // namespace desktop

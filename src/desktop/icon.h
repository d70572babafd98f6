// The program's icon, drawn by its own code at every size of the icon theme.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>

namespace desktop {

// The program's icon: 32 x 32 pixels, 256 colours. The window shows it.
QImage MakeIcon();
// The same picture drawn for another size of the icon theme (16, 22, 24, 32,
// 48, 64, 128 or 256 pixels), each with whole-pixel cells and lines.
QImage MakeIcon(int size);
// The same picture as an SVG document, for the scalable icon.
QByteArray MakeIconSvg();

// The window's icon: drawn when the window system first asks for it, not
// before, and handed out as drawn.
QIcon WindowIcon();

}  // namespace desktop

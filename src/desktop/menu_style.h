// The look of the window's menus.
#pragma once

class QApplication;
class QMenu;

namespace desktop {

// Menu separators as a clearly visible etched line with room around it, as
// desktop menus show them, whatever the widget style draws by default, and
// visible even at the menu's ends.
void StyleMenu(QMenu& menu);

// Makes the application's style (the desktop's, or the one named with
// -style) hand out the menu bar's extension button icons, which show only
// when the menu bar is too narrow for its menus, as icons that are read when
// first drawn: reading one at start would make Qt open every image format
// plugin it has, with their libraries, before the first frame. Everything
// else is the style's own. Called before the first widget is made.
void DeferMenuBarIcons(QApplication& app);

}  // namespace desktop

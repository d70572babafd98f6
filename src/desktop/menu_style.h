// The look of the window's menus.
#pragma once

class QMenu;

namespace desktop {

// Menu separators as a clearly visible etched line with room around it, as
// desktop menus show them, whatever the widget style draws by default, and
// visible even at the menu's ends.
void StyleMenu(QMenu& menu);

}  // namespace desktop

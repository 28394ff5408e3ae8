// Windows that fit their screen: the rule for every top-level window that is placed or grows.
#pragma once

class QSize;
class QWidget;

namespace vcl {

// Puts the window of `window` (any widget of it) wholly on the screen it is on (the one holding
// its centre): shrunk to that screen's free room when larger (never below its minimum), moved
// as little as that needs; a window larger than the room even at its minimum keeps its title
// bar on the screen. A maximized or full-screen window is left as it is (here and below).
void vFitOnScreen(QWidget& window);
// Gives the window of `window` the size `size` (not below its minimum) as far as its screen
// allows, and fits it onto that screen: a window that grows past the screen's right edge moves
// left.
void vResizeOnScreen(QWidget& window, const QSize& size);
// Keeps the window of `window` wholly on its screen whenever its layouts give it another size
// (a view docked into it that asks for more room, shown while the window is): fitted as by
// vFitOnScreen once the layouts have grown it. For windows whose content changes while shown.
void vKeepOnScreen(QWidget& window);

}  // namespace vcl

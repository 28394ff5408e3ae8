// The tabs of a window with many pages as a column at its left edge, each text written across:
// however many pages show, their names read whole one under the other, and the tabs take the
// width of the longest name, where in a row their widths would add up past the screen.
#pragma once

class QTabWidget;

namespace gyra {

// Puts the tabs of `tabs` into such a column (all of them shown, none scrolled away).
void vSetTabColumn(QTabWidget& tabs);

}  // namespace gyra

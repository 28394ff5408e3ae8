// Files the preview tests write: a LID whose three plotted C-plane pairs lie on known
// sides, and grey planes.
#pragma once

#include <string>

namespace previewtest {
// A QGuiApplication for painting text (offscreen), made once.
void vEnsureGuiApplication();
// ".qvl" with C planes every 15°: plane 0 (red) and 45 (blue) bright only on their own
// side, plane 90 (green) only on its opposite side (270).
void writeSidedLid(const std::string& path);
// The LID text of writeSidedLid.
std::string sSidedLidText();
}  // namespace previewtest

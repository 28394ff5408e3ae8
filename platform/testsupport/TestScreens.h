// The screens the offscreen test application stands on, for tests of where windows go.
#pragma once

#include <vector>

#include <QRect>

namespace qvtest {

// Makes the test application (as vEnsureTestApplication does) on these screens, the first the
// primary one. The screens come with the application, so a test program calls this before
// anything makes the application, in every test with the same screens. False when the
// application stands on other screens (made before, or on another platform): the calling test
// cannot run there.
[[nodiscard]] bool bUseTestScreens(const std::vector<QRect>& screens);

}  // namespace qvtest

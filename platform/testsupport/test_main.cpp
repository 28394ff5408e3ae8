// The main of every test program: GoogleTest with the per-test world installed.
#include <gtest/gtest.h>

#include <cstdlib>

namespace qvtest {
void installPerTestWorld();
}

int main(int argc, char** argv) {
  // Set here rather than as CTest properties: a test started by hand sees the same world,
  // and the results never depend on the developer's locale or display.
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  testing::InitGoogleTest(&argc, argv);
  qvtest::installPerTestWorld();
  return RUN_ALL_TESTS();
}

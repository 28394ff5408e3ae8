// The main of every test program: GoogleTest with the per-test world installed.
#include <gtest/gtest.h>

namespace qvtest {
void installPerTestWorld();
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  qvtest::installPerTestWorld();
  return RUN_ALL_TESTS();
}

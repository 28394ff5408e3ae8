// The main of every test program: GoogleTest with the per-test world installed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestEnvironment.h"
#ifdef QVTEST_WITH_CONFIG
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#endif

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
#ifdef QVTEST_WITH_CONFIG
  // A variant of the program ($QV_TEST_CONFIG, e.g. "Conversion/Threads=1") runs every test
  // as though its configuration held these keys, wherever the test does not set them itself.
  QVMemIniFile variant;
  if (const char* text = getenv("QV_TEST_CONFIG"))
    for (const qvtest::ConfigSetting& s : qvtest::parseConfigVariant(text))
      variant.vWriteString(s.section, s.key, s.value);
  const TGyra530ConfigFallbacks fallbacks(variant);
#endif
  return RUN_ALL_TESTS();
}

// The trigger box against its stand-in library.
#include <gtest/gtest.h>

#include "QVSpecFileLibrary.h"
#include "QvTestSupport.h"
#include "TKXBControl.h"
#include "TestEnvironment.h"

using qvtest::expectError;

namespace {

class KXBControl : public ::testing::Test {
 protected:
  qvtest::ScopedEnv libraryPath{"QV_LIBRARY_PATH", KXB_LIBRARY_DIR};
};

TEST_F(KXBControl, RunsAScanInOrder) {
  TKXBControl box;
  box.Init();
  ASSERT_TRUE(box.bIsInitialised());
  box.Init();  // loaded already: nothing happens
  box.SetUsedPhoto(2, true);
  box.SetUsedCamera(true);
  box.SetTriggerDelayCamera(0.25);
  box.SetScanDataCount(100, 50);
  double camera = -1, photometer = -1, offset = -1;
  box.GetTriggerDelays(&camera, &photometer);
  EXPECT_EQ(camera, 0.25);
  EXPECT_EQ(photometer, 0);
  box.GetTimeOffsetCamera(&offset);
  EXPECT_DOUBLE_EQ(offset, 0.2505);
  box.StartScanController(100, 0.01);
  box.StartScanCamera();
  box.StopScanCamera();
  box.StopScanController();
}

// Out of order and out of range: the wrapper's text with the library's code and text.
TEST_F(KXBControl, FailuresCarryTheLibrarysText) {
  TKXBControl box;
  expectError([&] { box.SetUsedCamera(true); }, 0, "API from DLL 'KXBGyraAPI.dll' not initialised");
  box.Init();
  expectError([&] { box.SetUsedPhoto(4, true); }, 0,
              "Error on call KXP-API-function 'ulPhoto_SetUsed():\n(errorcode 1, errtext 'Photometer 4 out of range "
              "(0 ... 3)')");
  expectError([&] { box.StopScanCamera(); }, 0,
              "Error on call KXP-API-function 'ulCamera_StopScan():\n(errorcode 2, errtext 'Camera scan not running')");
  box.SetUsedCamera(false);
  box.SetScanDataCount(1, 1);
  box.StartScanController(1, 1.0);
  // The two start wrappers add a trace line of their own.
  expectError([&] { box.StartScanCamera(); }, 0,
              "Error on call KXP-API-function 'ulCamera_StartScan():\n(errorcode 2, errtext 'Camera not in use')");
  try {
    box.StartScanController(1, 1.0);
    ADD_FAILURE();
  } catch (const qv::Error& e) {
    qv::deleteError();
    EXPECT_EQ(e.traceLines().size(), 2u);
    EXPECT_NE(e.text().find("Scan controller already running"), std::string::npos);
  }
  box.StopScanController();
  EXPECT_TRUE(box.bIsInitialised());
}

TEST_F(KXBControl, MissingLibraryCanBeTriedAgain) {
  TKXBControl box;
  {
    qvtest::ScopedEnv nowhere("QV_LIBRARY_PATH", qvtest::testDir().string());
    expectError([&] { box.Init(); }, 0x5100000, "Error loading library 'libKXBGyraAPI.so' (Errorcode 0x00000002)");
  }
  EXPECT_FALSE(box.bIsInitialised());
  EXPECT_FALSE(box.bHasLibrary());
  box.Init();
  EXPECT_TRUE(box.bHasLibrary());
}

TEST_F(KXBControl, TableFilledElsewhere) {
  TKXBControl box;
  expectError([&] { box.Init(nullptr); }, 0x5100000, "TKXBControl::Init(): pFunc == NULL");
  KXBGYRAAPI_FUNC table{};
  static int calls = 0;
  table.ulCamera_SetUsed = [](bool) -> KXB_ULONG {
    ++calls;
    return 0;
  };
  box.Init(&table);
  box.SetUsedCamera(true);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(box.bHasLibrary());
  // An entry the table lacks is a failure, not a crash.
  EXPECT_THROW(box.StopScanCamera(), qv::Error);
  qv::deleteError();
}

// The library checks the size of the table it is given and says why it refuses.
TEST_F(KXBControl, LibraryRefusesATableOfAnotherSize) {
  std::string why;
  void* lib = qvspec::pvLoadLibrary(TKXBControl::kLibraryName, &why);
  ASSERT_NE(lib, nullptr) << why;
  auto init = reinterpret_cast<KXBGYRAAPI_INIT>(qvspec::pvGetSymbol(lib, KXBGYRAAPI_INIT_NAME));
  ASSERT_NE(init, nullptr);
  KXBGYRAAPI_FUNC table{};
  EXPECT_NE(init(&table, 212), 0u);  // the table size of the 32-bit Windows layout
  EXPECT_EQ(table.ulGetLastErrorText, nullptr);
  ASSERT_EQ(init(&table, sizeof table), 0u);
  char text[256] = {};
  EXPECT_NE(table.ulPhoto_SetUsed(9, true), 0u);
  table.ulGetLastErrorText(text, sizeof text, 0);
  EXPECT_STREQ(text, "Photometer 9 out of range (0 ... 3)");
  qvspec::vFreeLibrary(lib);
}

}  // namespace

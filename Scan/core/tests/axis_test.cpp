// Sample-move axes from the configuration or a given ini.
#include <gtest/gtest.h>

#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TGyra530Config.h"
#include "TSampleMoveAxisParam.h"
#include "TestEnvironment.h"

using qvtest::expectError;

namespace {

// Reads axes from ini text held in memory and from the global configuration, and checks the
// getters, the range check of the setters and their errors. The first test keeps working on one
// object, so its expected positions depend on the setter calls before them.
TEST(SampleMoveAxis, ReadsAxesBehindPrefixAndSubsection) {
  QVMemIniFile ini;
  ini.vReadFromString("[Device/Table]\nNumber=2\n[Device/Table/Axis0]\nMotorID=4\nName=Lift\nMinPosition=-10\n"
                      "MaxPosition=10\nPosition=2.5\n[Device/Table/Axis1]\n");
  TSampleMoveAxisParam a;
  a.vReadIni(&ini, "Device", "Table");
  ASSERT_EQ(a.iGetAxisNumber(), 2);
  EXPECT_EQ(a.iGetMotor(0), 4);
  EXPECT_EQ(a.srGetAxisName(0), "Lift");
  EXPECT_EQ(a.dGetPosition(0), 2.5);
  EXPECT_EQ(a.iGetMotor(1), -1);  // a section without keys
  double lo, hi;
  a.vGetRange(1, lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  a.vSetPosition(0, -10);  // the limits themselves are valid
  a.vSetPosition(0, 10);
  expectError([&] { a.vSetPosition(0, 10.5); }, 0x5100000,
              "Position (1.050000e+01) invalid (-1.000000e+01 ... 1.000000e+01)");
  // The refused 10.5 left the 10 of the call before in place.
  EXPECT_EQ(a.dGetPosition(0), 10);
  expectError([&] { a.vSetPositions({1, 0, 0}); }, 0x5100000, "Index out of range");
  // Stops at the first invalid position: the axes before it keep their new ones.
  expectError([&] { a.vSetPositions({1, 1}); }, 0x5100000, "Position (1.000000e+00) invalid (0.000000e+00 ... 0.000000e+00)");
  // Axis 0 took its 1; axis 1, whose section has no keys and so allows only 0 to 0, kept its 0.
  EXPECT_EQ(a.dvGetPositions(), (std::vector<double>{1, 0}));
  // The nearest indices on either side of the valid 0 and 1.
  for (int i : {-1, 2}) expectError([&] { a.iGetMotor(i); }, 0x5100000, "Index out of range");

  TSampleMoveAxisParam b = a;
  EXPECT_EQ(b.srGetAxisName(0), "Lift");
  TSampleMoveAxisParam none;
  QVMemIniFile empty;
  none.vReadIni(&empty, nullptr, nullptr);
  EXPECT_EQ(none.iGetAxisNumber(), 0);
}

TEST(SampleMoveAxis, DefaultSectionOfTheConfiguration) {
  getGyraGlobalConfig().Init(qvtest::configFile().string());
  getGyraGlobalConfig().CommonWriteLong("SampleMoveAxis", "Number", 1);
  getGyraGlobalConfig().CommonWriteString("SampleMoveAxis/Axis0", "Name", "Turn");
  TSampleMoveAxisParam a;
  // With a null ini the axes come from the global configuration, so the entries above must be
  // written before this call.
  a.vReadIni(nullptr, nullptr, nullptr);
  ASSERT_EQ(a.iGetAxisNumber(), 1);
  EXPECT_EQ(a.srGetAxisName(0), "Turn");
}

}  // namespace

// Lamps and lamp sets: checks, lookups, the project file and the "Lampe" section.
#include <gtest/gtest.h>

#include <cmath>

#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TGyra530Config.h"
#include "TLampParam.h"
#include "TestEnvironment.h"

using qvtest::expectError;

namespace {

// The second lamp has no number, so the tests also meet an unset field. The values are exact in
// single precision (12.5 as well), which lets the round trip compare for equality.
TLampSetParam twoLamps() {
  TLampSetParam set;
  set.vSetCount(2);
  set.rGetLampParam(0).vSetType("T5");
  set.rGetLampParam(0).vSetNumber("0815");
  set.rGetLampParam(0).vSetPower(28);
  set.rGetLampParam(0).vSetLuminousFlux(800);
  set.rGetLampParam(1).vSetType("LED");
  set.rGetLampParam(1).vSetPower(12.5);
  set.rGetLampParam(1).vSetLuminousFlux(1200);
  return set;
}

TEST(LampSet, ChecksAndFlux) {
  TLampParam l;
  expectError([&] { l.vSetPower(-1); }, 0x5100000, "Power");
  // NaN fails every ordered comparison, so a plain "less than zero" check would let it through.
  expectError([&] { l.vSetLuminousFlux(NAN); }, 0x5100000, "LuminousFlux");
  // The refused -1 has not reached the record.
  EXPECT_EQ(l.dGetPower(), 0);
  TLampSetParam set = twoLamps();
  // The sum over the lamps, 800 + 1200; a set without lamps gives 0.
  EXPECT_EQ(set.dGetLuminousFlux(), 2000);
  EXPECT_EQ(TLampSetParam().dGetLuminousFlux(), 0);
  expectError([&] { set.vSetCount(-1); }, 0x5100000, "SetCount");
  // Two lamps have the indexes 0 and 1, so 2 is the first one past the end.
  expectError([&] { set.vSetLampParam(2, l); }, 0x5100000, "SetLampParam");
  expectError([&] { set.rGetLampParam(-1); }, 0x5100000, "GetLampParam");
}

TEST(LampSet, ValueLookups) {
  const TLampSetParam set = twoLamps();
  const struct {
    std::vector<std::string> path;
    bool found;
    // Names match in any case, and "count" stands alone without a lamp. A lamp name without an
    // index, an index past the last lamp, a lamp without a key, an empty path and an unknown key
    // all return false.
    const char* value;
  } cases[] = {{{"LAMP1", "power"}, true, "12.5"}, {{"count"}, true, "2"}, {{"Lamp0", "Type"}, true, "T5"},
               {{"Lamp0", "LuminousFlux"}, true, "800"}, {{"Lamp", "Type"}, false, ""}, {{"Lamp7", "Type"}, false, ""},
               {{"Lamp1"}, false, ""}, {{}, false, ""}, {{"Lamp1", "Colour"}, false, ""}};
  for (const auto& k : cases) {
    std::vector<std::string> out;
    // The message guards against the empty path, which has no first part to print.
    EXPECT_EQ(set.bGetValue(k.path, out), k.found) << (k.path.empty() ? "" : k.path[0]);
    if (k.found) {
      // ASSERT rather than EXPECT, because out[0] must not be read from an empty vector.
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0], k.value);
    }
  }
}

// Through the project file's sections and back; floats in single precision.
TEST(LampSet, RoundTripAndLampeSection) {
  getGyraGlobalConfig().Init(qvtest::configFile().string());
  QVMemIniFile prj;
  const TLampSetParam set = twoLamps();
  // The set appends "LampSet" to the section given, and each lamp its own "Lamp" plus index below
  // that.
  set.vWriteIni(&prj, "MeasureProject/Common", nullptr);
  EXPECT_EQ(prj.sReadString("MeasureProject/Common/LampSet/Lamp1", "Type", ""), "LED");
  TLampSetParam back;
  back.vReadIni(&prj, "MeasureProject/Common", nullptr);
  EXPECT_TRUE(back == set);

  QVMemIniFile qvl;
  set.vWriteQVLParam(&qvl);
  std::vector<std::string> keys;
  qvl.vReadSection("Lampe", keys);
  // Comparing the vectors checks the order of the keys too; "Nummer1" is present although that
  // lamp has no number.
  EXPECT_EQ(keys, (std::vector<std::string>{"Anzahl", "Typ0", "Nummer0", "Leistung0", "Lichtstrom0", "Typ1", "Nummer1",
                                            "Leistung1", "Lichtstrom1"}));
  EXPECT_EQ(qvl.sReadString("Lampe", "Leistung1", ""), "12.5");
  QVMemIniFile empty;
  TLampSetParam().vWriteQVLParam(&empty);
  // Emptied so that only keys of the second file can satisfy the check.
  keys.clear();
  empty.vReadSection("Lampe", keys);
  // A set without lamps still writes its count.
  EXPECT_EQ(keys, std::vector<std::string>{"Anzahl"});

  QVMemIniFile negative;
  negative.vReadFromString("[LampSet]\nCount=-1\n");
  // With no parent given, the section is plain "LampSet", as the message shows.
  expectError([&] { back.vReadIni(&negative, nullptr, nullptr); }, 0x5100000,
              "Sektion 'LampSet', Schlüssel 'Count' ist keine Anzahl ('-1')");
  // Here the count is valid and its lamp section exists, so reading gets as far as the power.
  negative.vReadFromString("[LampSet]\nCount=1\n[LampSet/Lamp0]\nPower=-3\n");
  expectError([&] { back.vReadIni(&negative, nullptr, nullptr); }, 0x5100000, "Power");
}

}  // namespace

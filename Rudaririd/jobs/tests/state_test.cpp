#include <gtest/gtest.h>

#include "TExactDateTime.h"
#include "qvexception.h"
#include "TRudariridJobProcessState.h"

namespace {

constexpr double kSecond = 1.0 / 86400.0;

TEST(TRudariridJobProcessState, ProgressCountsTheImageBeingHandedOver) {
  TRudariridJobProcessState s;
  s.vStart(10, 46000.5);
  EXPECT_EQ(s.dGetProgress(), 0.0);
  s.vSetCurrentImageIndex(0);
  EXPECT_DOUBLE_EQ(s.dGetProgress(), 10.0);
  s.vSetCurrentImageIndex(9);
  EXPECT_DOUBLE_EQ(s.dGetProgress(), 100.0);
  s.vSetCurrentImageIndex(10);  // the last update may pass 100; displays clamp
  EXPECT_DOUBLE_EQ(s.dGetProgress(), 110.0);
  s.vSetNumberOfImages(0);
  s.vSetCurrentImageIndex(0);  // nothing to do is done, not a division by zero
  EXPECT_DOUBLE_EQ(s.dGetProgress(), 100.0);
}

TEST(TRudariridJobProcessState, EstimatesTheEndFromTheProgressSoFar) {
  struct Case {
    const char* name;
    double start;
    double elapsedSec;
    double progress;
    double expectedEnd;
  };
  const double noon = TExactDateTime::dFromCivil(2026, 12, 13, 12, 0, 0);
  const double lateEvening = TExactDateTime::dFromCivil(2026, 12, 13, 23, 59, 30);
  const Case cases[] = {
      {"no progress yet", noon, 30, 0.0, noon},
      {"half after 30 s", noon, 30, 50.0, noon + 60 * kSecond},
      {"done", noon, 45, 100.0, noon + 45 * kSecond},
      // Past midnight the elapsed time stays positive: the date counts too.
      {"across midnight", lateEvening, 60, 50.0, TExactDateTime::dFromCivil(2026, 12, 14, 0, 1, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRudariridJobProcessState s;
    s.vStart(4, c.start);
    EXPECT_EQ(s.GetStartTime(), c.start);
    s.vSetProgress(c.progress);
    EXPECT_NEAR(s.GetStopTime(c.start + c.elapsedSec * kSecond), c.expectedEnd, 0.001 * kSecond);
  }
}

TEST(TRudariridJobProcessState, StartTimeIsTheFullDateTimeOfNow) {
  TRudariridJobProcessState s;
  const double before = TExactDateTime::CurrentDateTime().dGetValue();
  s.vStart(3);
  const double after = TExactDateTime::CurrentDateTime().dGetValue();
  EXPECT_GE(s.GetStartTime(), before);
  EXPECT_LE(s.GetStartTime(), after);
  EXPECT_GT(s.GetStartTime(), 40000.0);  // a date, not only a time of day
  EXPECT_NEAR(s.GetStopTime(), s.GetStartTime(), 1e-12);  // before any progress
}

TEST(TRudariridJobProcessState, StartKeepsTargetsRemarkAndEntryAndCopiesCarryEverything) {
  TRudariridJobProcessState s;
  TRudariridJobEntry entry;
  entry.vSetRemark("lamp A");
  entry.vSetFormat(2048);
  s.vSetJobEntry(entry);
  s.vSetRemark("Konvertierung - Zemax");
  s.vSetLuminousFlux(1000.0);
  s.vSetRayCount(500000);
  s.vSetCurrentProjectRayNumber(7);
  s.vSetCurrentProjectLuminousFlux(3.5);
  s.vSetCurrentRayNumber(99);
  s.vSetCurrentLuminousFlux(12.0);
  s.vSetCurrentImageIndex(3);
  s.vStart(20, 46000.25);
  EXPECT_EQ(s.sGetRemark(), "Konvertierung - Zemax");
  EXPECT_EQ(s.dGetLuminousFlux(), 1000.0);
  EXPECT_EQ(s.ulGetRayCount(), 500000u);
  EXPECT_EQ(s.ulGetCurrentProjectRayNumber(), 7u);
  EXPECT_EQ(s.dGetCurrentProjectLuminousFlux(), 3.5);
  EXPECT_EQ(s.ulGetCurrentRayNumber(), 0u);
  EXPECT_EQ(s.dGetCurrentLuminousFlux(), 0.0);
  EXPECT_EQ(s.iGetCurrentImageIndex(), 0);
  EXPECT_EQ(s.iGetNumberOfImages(), 20);

  TRudariridJobProcessState copy;
  copy = s;
  EXPECT_EQ(copy.sGetRemark(), s.sGetRemark());
  EXPECT_EQ(copy.GetStartTime(), 46000.25);
  EXPECT_EQ(copy.rGetJobEntry().sGetRemark(), "lamp A");
  EXPECT_EQ(copy.rGetJobEntry().iGetFormat(), 2048);
}

TEST(TRudariridJobEntry, DefaultsFormatsAndSourceName) {
  TRudariridJobEntry e;
  EXPECT_EQ(e.iGetFormat(), 1);
  EXPECT_FALSE(e.bIsRayFormat());
  EXPECT_FALSE(e.bCanFormatUseGeometry());
  EXPECT_EQ(e.dGetCameraRadius(), 1.0);
  EXPECT_EQ(e.dGetPhotometerRadius(), 1.0);
  EXPECT_EQ(e.dGetPhotometerRadiusGeometrical(), 1.0);
  EXPECT_EQ(e.dGetLuminousFlux(), 0.0);
  EXPECT_EQ(e.ul64GetRayCount(), 0u);
  double dc = 0, dg = 0;
  e.GetDcDg(dc, dg);
  EXPECT_EQ(dc, 2.5);
  EXPECT_EQ(dg, 2.5);
  EXPECT_EQ(e.sGetFormatExtension(), "qvl");
  e.vSetFormat(8);
  EXPECT_TRUE(e.bIsRayFormat());
  EXPECT_FALSE(e.bCanFormatUseGeometry());
  e.vSetFormat(2);
  EXPECT_TRUE(e.bCanFormatUseGeometry());
  try {
    e.vSetFormat(0x10000);
    ADD_FAILURE() << "no error";
  } catch (const qv::Error& err) {
    EXPECT_EQ(err.code(), 0x5100000u);
    EXPECT_EQ(err.text(), "Format");
    qv::deleteError();
  }
  EXPECT_EQ(e.iGetFormat(), 2);
  EXPECT_EQ(TRudariridJobEntry().sGetSourceFile(), "");
}

}  // namespace

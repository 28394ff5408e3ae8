#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "BasePackageReaders.h"
#include "CRectangle.h"
#include "DeviceReaders.h"
#include "TOPointList.h"
#include "TRFFctnCallDepthObserver.h"
#include "TResultBSchwerpunkt.h"
#include "TVector98.h"
#include "WSTR.h"
#include "qvexception.h"

namespace {

void expectRect(const CRectangle& r, int t, int b, int l, int rt) {
  EXPECT_EQ(r, CRectangle(t, b, l, rt)) << r.top << " " << r.bottom << " " << r.left << " " << r.right;
}

TEST(CRectangle, DefaultIsEmpty) {
  CRectangle r;
  expectRect(r, 0, -1, 0, -1);
  EXPECT_EQ(r.XSize(), 0);
  EXPECT_EQ(r.YSize(), 0);
}

TEST(CRectangle, IntersectionUnionAndGrowth) {
  CRectangle a(0, 9, 0, 9);
  a &= CRectangle(5, 20, -3, 4);
  expectRect(a, 5, 9, 0, 4);
  EXPECT_EQ(a.YSize(), 5);
  EXPECT_EQ(a.XSize(), 5);

  CRectangle disjoint(0, 9, 0, 9);
  disjoint &= CRectangle(20, 30, 0, 9);
  expectRect(disjoint, 20, 9, 0, 9);
  EXPECT_EQ(disjoint.YSize(), -10);

  CRectangle unite;  // an empty rectangle counts like any other
  expectRect(unite |= CRectangle(5, 10, 5, 10), 0, 10, 0, 10);

  CRectangle g(2, 3, 2, 3);
  expectRect(g += 2, 0, 5, 0, 5);
  expectRect(g += -2, 2, 3, 2, 3);
}

TEST(CRectangle, EqualityComparesAllValues) {
  EXPECT_TRUE(CRectangle(1, 2, 3, 4) == CRectangle(1, 2, 3, 4));
  EXPECT_FALSE(CRectangle(1, 2, 3, 4) != CRectangle(1, 2, 3, 4));
  EXPECT_NE(CRectangle(0, -1, 0, -1), CRectangle(5, 4, 5, 4));  // both empty, still different
  EXPECT_NE(CRectangle(1, 2, 3, 4), CRectangle(1, 2, 3, 5));
}

TEST(WSTR, WidensEveryByteUnchanged) {
  const char text[] = "a\xFC\x80z";
  WSTR w(text);
  const char16_t* p = w;
  EXPECT_EQ(std::u16string(p), (std::u16string{u'a', 0x00FC, 0x0080, u'z'}));
  WSTR none(nullptr);
  ASSERT_NE(static_cast<const char16_t*>(none), nullptr);
  EXPECT_EQ(none.c_str()[0], 0);
}

TEST(CSTR, KeepsLowBytesAndStopsAtZeroLowByte) {
  const char16_t euro[] = {u'1', 0x20AC, u'2', 0};
  EXPECT_EQ(std::string(CSTR(euro)), "1\xAC" "2");
  const char16_t cut[] = {u'a', u'b', 0x0100, u'c', 0};
  EXPECT_EQ(std::string(CSTR(cut)), "ab");
  CSTR none(nullptr);
  ASSERT_NE(static_cast<const char*>(none), nullptr);
  EXPECT_EQ(std::string(none), "");
  // Round trip of every 8-bit character.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(std::string(CSTR(WSTR(all).c_str())), all);
}

TEST(TResultBSchwerpunkt, EveryPairReadsBackWhatWasStored) {
  using R = TResultBSchwerpunkt;
  R r;
  double a = 1, b = 2;
  r.vSetDSchwerpunkt(a, b);
  r.vSetISchwerpunkt(3, 4);
  r.vSetDSchwerpunktGeo(5, 6);
  r.vSetISchwerpunktGeo(7, 8);
  r.vSetDMinPosition(9, 10);
  r.vSetIMinPosition(11, 12);
  r.vSetDMaxPosition(13, 14);
  r.vSetIMaxPosition(15, 16);
  void (R::*getters[])(double&, double&) const = {&R::vGetDSchwerpunkt,    &R::vGetISchwerpunkt,
                                                  &R::vGetDSchwerpunktGeo, &R::vGetISchwerpunktGeo,
                                                  &R::vGetDMinPosition,    &R::vGetIMinPosition,
                                                  &R::vGetDMaxPosition,    &R::vGetIMaxPosition};
  for (int i = 0; i < 8; ++i) {
    double x = 0, y = 0;
    (r.*getters[i])(x, y);
    EXPECT_EQ(x, 2 * i + 1) << i;
    EXPECT_EQ(y, 2 * i + 2) << i;
  }
  TResultBasicData data(3, 7);
  data.dpGetErg()[2] = 4.5;
  EXPECT_EQ(static_cast<const TResultBasicData&>(data).dpGetErg()[2], 4.5);
  EXPECT_EQ(data.ulGetKind(), 7u);
}

TEST(TVector98, GrowsByTenAndEraseShifts) {
  TVector98<TOPoint<int>> v(0);
  EXPECT_EQ(v.capacity(), 0);
  v.append({0, 0});
  EXPECT_EQ(v.capacity(), 10);
  for (int i = 1; i < 10; ++i) v.append({i, -i});
  EXPECT_EQ(v.capacity(), 10);
  v.append({10, -10});  // the eleventh
  EXPECT_EQ(v.capacity(), 20);
  EXPECT_EQ(v.size(), 11);
  v.erase(3);
  EXPECT_EQ(v.size(), 10);
  EXPECT_EQ(v[3], TOPoint<int>(4, -4));
  EXPECT_EQ(v[9], TOPoint<int>(10, -10));
  EXPECT_EQ(v.capacity(), 20);  // never shrinks
}

TEST(TVector98, EraseBeyondTheEndRaisesAndChangesNothing) {
  TVector98<TOPoint<int>> v(2);
  v.append({1, 1});
  v.append({2, 2});
  try {
    v.erase(2);
    ADD_FAILURE() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0xE7422030u);
    EXPECT_EQ(e.text(), "Index=2 >= Size=2");
    EXPECT_EQ(e.traceLines().front().source, "TVector");
  }
  EXPECT_THROW(v.erase(-1), qv::Error);
  qv::deleteError();
  EXPECT_EQ(v.size(), 2);
  EXPECT_EQ(v[1], TOPoint<int>(2, 2));
}

class Counter : public TDelivery {
 public:
  int messages = 0;
  uint32_t lastCode = 0;
  intptr_t lastValue = -1;
  bool bReceiveMessage(TDelivery*, Code code, Value value) override {
    ++messages;
    lastCode = code;
    lastValue = value;
    return true;
  }
};

TEST(TOPointList, SetLineLeavesTwoPointsAndTellsOnce) {
  TOPointList<int> list(3, 4);
  EXPECT_TRUE(list.bIsInteger());
  EXPECT_GT(list.ullGetTimeStamp(), 0u);
  for (int i = 0; i < 5; ++i) list.vAppend({i, i});
  Counter view;
  list.vConnectReceiver(&view);
  list.vSetLine({10, 20}, {30, 40});
  ASSERT_EQ(list.rGetPoints().size(), 2);
  EXPECT_EQ(list.rGetPoints()[0], TOPoint<int>(10, 20));
  EXPECT_EQ(list.rGetPoints()[1], TOPoint<int>(30, 40));
  EXPECT_EQ(list.ucGetDrawType(), 9);
  EXPECT_EQ(view.messages, 1);
  EXPECT_EQ(view.lastCode, 1u);
  EXPECT_EQ(view.lastValue, 0);

  // The line through the list's own points: both read before the list is cleared.
  list.vSetLine(list.rGetPoints()[1], list.rGetPoints()[0]);
  EXPECT_EQ(list.rGetPoints()[0], TOPoint<int>(30, 40));
  EXPECT_EQ(list.rGetPoints()[1], TOPoint<int>(10, 20));

  EXPECT_FALSE(TOPointList<double>(0, 0).bIsInteger());
}

class ReportGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("rastr_base_report_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("QV_REPORT_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QV_REPORT_DIR");
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
};

TEST_F(ReportGuard, RaisesDepthOnlyWhenActiveAtConstruction) {
  TReportFile rep("GuardTest");
  {
    TRFFctnCallDepthObserver g(rep);
    rep.vLogActivate(true);  // switched on in between: the guard still did nothing
    EXPECT_EQ(rep.iGetFctnCallDepth(), 0);
    rep.vIncFctnCallDepth();
  }
  EXPECT_EQ(rep.iGetFctnCallDepth(), 1);
  {
    TRFFctnCallDepthObserver outer(rep);
    {
      TRFFctnCallDepthObserver inner(rep);
      EXPECT_EQ(rep.iGetFctnCallDepth(), 3);
    }
    rep.vLogActivate(false);  // switched off in between: the raise is still undone
    EXPECT_EQ(rep.iGetFctnCallDepth(), 2);
  }
  EXPECT_EQ(rep.iGetFctnCallDepth(), 1);
}

TEST(OutsideReaders, FramegrabberIniNameAndUncheckedLists) {
  TFramegrabber bare(1024, "grabber.ini", "Grabber");
  EXPECT_EQ(std::string(bare.iniGetFileName()), "./grabber.ini");
  TFramegrabber withFolder(1024, "/etc/gyra/grabber.ini", "Grabber");
  EXPECT_EQ(std::string(withFolder.iniGetFileName()), "/etc/gyra/grabber.ini");
  EXPECT_EQ(bare.iniGetSection(), "Grabber");

  TSkalierungDiagramm scale;
  scale.vSetValues({0, 0.5, 1});
  ASSERT_EQ(scale.size(), 3u);
  EXPECT_EQ(scale[2], 1);

  TPhotometer p0, p1;
  TPhotometerControl photometers({&p0, &p1});
  ASSERT_EQ(photometers.iGetNumber(), 2);
  EXPECT_EQ(photometers.GetSinglePhotometer(1), &p1);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <random>

#include "ContainerErrors.h"
#include "ContainerIO.h"
#include "ReadProgress.h"
#include "TImageRayFileRead.h"
#include "TImageRayFileWrite2.h"
#include "tests/Bytes.h"
#include "tests/Layout.h"
#include "tests/TestUtil.h"
#include "QvTestSupport.h"
#include "ReadFile.h"
#include "SpecialFiles.h"
#include "TLanguage.h"

using Gyra::TImageRayData;
using Gyra::TImageRayFileRead;
using Gyra::TImageRayFileWrite2;
using test::Container;
using test::Fields;
using test::record;
using test::vSetRecord;

namespace {

class ContainerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::sTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string write(const std::string& name, const test::Bytes& b) const {
    test::vWriteFile(path(name), b);
    return path(name);
  }
  size_t uFilesInDir() const {
    return size_t(std::distance(std::filesystem::directory_iterator(dir),
                                std::filesystem::directory_iterator()));
  }
  std::string dir;
};

Fields fieldsAt(float theta, float phi, float fluxImage) {
  Fields f;
  f.theta = theta;
  f.phi = phi;
  f.fluxImage = fluxImage;
  f.fluxRay = fluxImage / 4;
  return f;
}

std::vector<int32_t> vPositions(TImageRayData& r) {
  auto& l = r.rGetRayList();
  l.vSetDeltaCoded(false);
  return std::vector<int32_t>(l.piGetEntries(), l.piGetEntries() + l.ulGetCount());
}

const std::string kFileHeaderText = "[Kamera]\r\nTransmission=0.5\r\n\r\n";

// Image positions of a container written for a search test, and searches with the image each
// should find.
struct TAt {
  float theta, phi;
};
struct TLookup {
  double theta, phi;
  int32_t image;
};
Container containerAt(const std::vector<TAt>& layout) {
  Container c;
  for (const TAt& at : layout) c.records.push_back(record(4, fieldsAt(at.theta, at.phi, 1)));
  c.text = "[Strahlen]\r\nBildanzahl=" + std::to_string(layout.size()) + "\r\n\r\n";
  return c;
}
// Every image is found by its own angles, and each lookup finds its image.
void expectFound(TImageRayFileRead& rd, const std::vector<TAt>& layout, const std::vector<TLookup>& lookups) {
  for (int32_t i = 0; i < int32_t(layout.size()); ++i) {
    int32_t found = -1;
    ASSERT_TRUE(rd.iFindImage(layout[size_t(i)].theta, layout[size_t(i)].phi, found)) << i;
    EXPECT_EQ(found, i) << "theta " << layout[size_t(i)].theta << ", phi " << layout[size_t(i)].phi;
  }
  for (const TLookup& k : lookups) {
    int32_t found = -1;
    ASSERT_TRUE(rd.iFindImage(k.theta, k.phi, found));
    EXPECT_EQ(found, k.image) << "theta " << k.theta << ", phi " << k.phi;
  }
}


}  // namespace

// ---- writer: bytes against the on-disk layout (README.md) ----

TEST_F(ContainerFile, EmptyContainerMatchesLayout) {
  TImageRayFileWrite2 w;
  w.vCreate(path("empty.qvr").c_str());
  QVMemIniFile ini;
  ini.vReadFromString(kFileHeaderText);
  w.vClose(ini);
  test::Bytes want;
  want.u32(0x53EC8B16).i32(1).u32(12);
  want.add(test::headerBlock(kFileHeaderText +
                             "[Strahlen]\r\nBildanzahl=0\r\nStrahlenanzahl=0\r\n\r\n"));
  want.u32(0x53EC8B17);
  EXPECT_EQ(test::vFileBytes(path("empty.qvr")), want.b);
  EXPECT_EQ(uFilesInDir(), 1u);  // no temporary file left behind
}

TEST_F(ContainerFile, OneRecordContainerMatchesLayout) {
  TImageRayFileWrite2 w;
  w.vCreate(path("one.qvr").c_str());
  TImageRayData r;
  vSetRecord(r, Fields{}, {5, 5, 9});
  w.vAppendImage(r);
  QVMemIniFile ini;
  // Counts given by the caller are replaced by the writer's.
  ini.vReadFromString("[Strahlen]\r\nBildanzahl=7\r\nStrahlenanzahl=99\r\n\r\n" + kFileHeaderText);
  w.vClose(ini);
  const test::Bytes rec = record(4);
  test::Bytes want;
  want.u32(0x53EC8B16).i32(1).u32(uint32_t(12 + rec.size())).add(rec);
  want.add(test::headerBlock("[Strahlen]\r\nBildanzahl=1\r\nStrahlenanzahl=3\r\n\r\n" +
                             kFileHeaderText));
  want.u32(0x53EC8B17);
  EXPECT_EQ(test::vFileBytes(path("one.qvr")), want.b);
}

TEST_F(ContainerFile, HeldPicturesAreEmbeddedAndNamed) {
  TImageRayFileWrite2 w;
  w.rGetHeader().rGetThetaPicture().alloc(1, 1, 0, 0, 1);
  w.rGetHeader().rGetThetaPicture()[0][0] = 1.5f;
  w.rGetHeader().rGetPhiPicture().alloc(1, 1, 0, 0, 1);
  w.rGetHeader().rGetPhiPicture()[0][0] = 2.5f;
  w.vCreate(path("pics.qvr").c_str());
  QVMemIniFile ini;
  // Offsets of another file are replaced.
  ini.vReadFromString("[CalibrationData]\r\nThetaImage=4711\r\nPhiImage=4712\r\n\r\n");
  w.vClose(ini);
  // The same bytes as the hand-made container: file header, pictures, header, trailer.
  Container c;
  c.text = "[Strahlen]\r\nBildanzahl=0\r\nStrahlenanzahl=0\r\n\r\n";
  EXPECT_EQ(test::vFileBytes(path("pics.qvr")), c.bytes().b);
}

// ---- writer and reader together ----

TEST_F(ContainerFile, WrittenContainerOpensIndexesNormalisesAndReadsBack) {
  // Images at three phis; ray lists of mixed widths; fluxes summing to 500.
  struct Img {
    Fields v;
    std::vector<int32_t> pos;
  };
  std::mt19937 rng(11);
  std::vector<Img> imgs;
  const float phis[] = {0, 0, 0, 10, 10, 20};
  for (int i = 0; i < 6; ++i) {
    Img img{fieldsAt(float(i % 3) * 10.f, phis[i], 500.f / 6), {}};
    img.v.transmission = i == 2 ? -1.f : 0.5f + float(i) / 10;
    int32_t p = 0;
    for (int k = 0; k < (i == 4 ? 0 : 1000 + i * 300); ++k) {
      p += (k % 50 == 0) ? int32_t(rng() % 100000) : int32_t(rng() % 3);
      img.pos.push_back(p);
    }
    imgs.push_back(img);
  }
  TImageRayFileWrite2 w;
  w.rGetHeader().rGetThetaPicture().alloc(2, 2);
  w.rGetHeader().rGetPhiPicture().alloc(2, 2);
  w.vCreate(path("c.qvr").c_str());
  TImageRayData r;
  int64_t total = 0;
  for (auto& img : imgs) {
    vSetRecord(r, img.v, img.pos);
    if (total % 2) r.rGetRayList().vSetDeltaCoded(true);  // either form may be appended
    w.vAppendImage(r);
    total += int64_t(img.pos.size());
  }
  QVMemIniFile ini;
  ini.vReadFromString(
      "[Lvk]\nLichtstrom=1000\n[Kamera]\nTransmission=0.25\n[DataSize]\nTop=1\nBottom=480\n"
      "Left=2\nRight=640\n[Fahrweg]\nThetaMin=5\nPhiMax=90\n");
  w.vClose(ini);

  TImageRayFileRead rd;
  rd.vOpen(path("c.qvr").c_str(), true, true);
  ASSERT_TRUE(rd.bIsOpen());
  EXPECT_EQ(rd.iGetNumberImages(), 6);
  EXPECT_EQ(rd.llGetNumberRays(), total);
  EXPECT_EQ(rd.rGetDataSize(), CRectangle(1, 480, 2, 640));
  EXPECT_EQ(rd.dGetThetaMin(), 5);
  EXPECT_EQ(rd.dGetThetaMax(), 360);  // missing keys keep the defaults
  EXPECT_EQ(rd.dGetPhiMax(), 90);
  EXPECT_EQ(rd.dGetDeltaPhi(), 2.5);
  EXPECT_NEAR(rd.dGetLuminousFlux(), 500, 1e-3);
  EXPECT_EQ(rd.dGetNormalizedLuminousFlux(), 1000);
  EXPECT_EQ(rd.rGetHeader().rGetThetaPicture().getExtension(), CRectangle(0, 1, 0, 1));
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Img& img = imgs[size_t(i)];
    EXPECT_EQ(rd.dGetTheta(i), img.v.theta);
    EXPECT_EQ(rd.dGetPhi(i), img.v.phi);
    EXPECT_EQ(rd.ulGetRayCount(i), img.pos.size());
    EXPECT_NEAR(rd.dGetLightFluxPerImage(i), 2 * double(img.v.fluxImage), 1e-4);
    EXPECT_NEAR(rd.dGetLightFluxPerRay(i), 2 * double(img.v.fluxRay), 1e-4);
    EXPECT_EQ(rd.dGetTransmission(i), i == 2 ? 0.25 : double(img.v.transmission));
    TImageRayData* got = rd.pReadImage(i);
    EXPECT_TRUE(got->rGetRayList().bIsDeltaCoded());
    EXPECT_EQ(got->dGetTransmission(), double(img.v.transmission));  // the record's own
    EXPECT_NEAR(got->dGetLightFluxPerImage(), 2 * double(img.v.fluxImage), 1e-4);
    EXPECT_EQ(vPositions(*got), img.pos);
  }
  // Read again out of order: direct access by the index.
  EXPECT_EQ(vPositions(*rd.pReadImage(1)), imgs[1].pos);
  rd.vClose();
  EXPECT_FALSE(rd.bIsOpen());
}

// The header's LID flux scales every record's flux: one that is no finite number or negative
// is refused naming the section and the key ("nan" made every ray's flux nan; "1e999999" was
// taken as no flux at all); a flux of 0 or a text that is no number scale as before.
TEST_F(ContainerFile, AHeaderFluxThatIsNoFiniteNumberIsRefusedNamingItsKey) {
  const struct {
    const char* value;
    const char* why;  // empty: opens
    double normalised;
  } cases[] = {{"nan", "ist keine endliche Zahl", 0},
               {"1e999999", "ist keine endliche Zahl", 0},
               {"-inf", "ist keine endliche Zahl", 0},
               {"-250", "darf nicht negativ sein", 0},
               {"250", "", 250},
               {"none", "", 12.5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    TImageRayFileWrite2 w;
    w.rGetHeader().rGetThetaPicture().alloc(2, 2);
    w.rGetHeader().rGetPhiPicture().alloc(2, 2);
    w.vCreate(path("flux.qvr").c_str());
    TImageRayData r;
    vSetRecord(r, fieldsAt(0, 0, 12.5f), {1, 2, 3});
    w.vAppendImage(r);
    QVMemIniFile ini;
    ini.vReadFromString(std::string("[Lvk]\r\nLichtstrom=") + k.value + "\r\n");
    w.vClose(ini);
    TImageRayFileRead rd;
    if (*k.why) {
      qvtest::expectError([&] { rd.vOpen(path("flux.qvr").c_str(), true, false); }, 0x5100000,
                          "Datei '" + path("flux.qvr") + "' kann nicht gelesen werden: Sektion [Lvk], Schlüssel " +
                              "Lichtstrom: der Wert '" + k.value + "' " + k.why);
    } else {
      rd.vOpen(path("flux.qvr").c_str(), true, false);
      EXPECT_NEAR(rd.dGetNormalizedLuminousFlux(), k.normalised, 1e-4);
    }
  }
}

// Opening walks every record: the thread's read-progress observer hears how far the walk got,
// rising to the records' end, and stops it when asked: the open fails with the cancel code,
// and the reader is closed.
TEST_F(ContainerFile, TheRecordWalkReportsHowFarItGotAndStopsWhenAsked) {
  TImageRayFileWrite2 w;
  w.rGetHeader().rGetThetaPicture().alloc(2, 2);
  w.rGetHeader().rGetPhiPicture().alloc(2, 2);
  w.vCreate(path("walk.qvr").c_str());
  TImageRayData r;
  for (int i = 0; i < 200; ++i) {
    std::vector<int32_t> pos;
    for (int k = 0; k < 100; ++k) pos.push_back(k * 3);
    vSetRecord(r, fieldsAt(float(i % 10), float(i / 10), 1.f), pos);
    w.vAppendImage(r);
  }
  w.vClose(w.rGetHeader());
  const int64_t size = int64_t(std::filesystem::file_size(path("walk.qvr")));
  std::vector<std::pair<int64_t, int64_t>> heard;
  {
    const qv::TReadProgressGuard guard([&](int64_t done, int64_t total) {
      heard.emplace_back(done, total);
      return true;
    });
    TImageRayFileRead rd;
    rd.vOpen(path("walk.qvr").c_str(), true, true);
    EXPECT_EQ(rd.iGetNumberImages(), 200);
  }
  ASSERT_EQ(heard.size(), 4u);  // every 64 records
  for (size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].second, size);
    EXPECT_LT(heard[i].first, size);
    if (i > 0) EXPECT_GT(heard[i].first, heard[i - 1].first);
  }
  EXPECT_GT(heard.back().first, size / 2);
  int calls = 0;
  const qv::TReadProgressGuard stop([&](int64_t, int64_t) { return ++calls < 2; });
  TImageRayFileRead rd;
  try {
    rd.vOpen(path("walk.qvr").c_str(), true, true);
    ADD_FAILURE() << "not stopped";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), qv::kReadCancelled);
  }
  qv::deleteError();
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(rd.bIsOpen());
}

TEST_F(ContainerFile, WriterCountsAndStates) {
  TImageRayFileWrite2 w;
  EXPECT_EQ(test::ulErrorOf([&] { w.vClose(QVMemIniFile()); }), Gyra::err::kFileNotOpen);
  w.vCreate(path("a.qvr").c_str());
  EXPECT_EQ(test::ulErrorOf([&] { w.vCreate(path("b.qvr").c_str()); }),
            Gyra::err::kFileAlreadyOpen);
  EXPECT_TRUE(w.bIsOpen());
  EXPECT_EQ(std::string(w.pcGetFilename()), path("a.qvr"));
  TImageRayData r;
  for (int n : {10, 0, 5}) {
    std::vector<int32_t> pos(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) pos[size_t(k)] = k * 3;
    vSetRecord(r, Fields{}, pos);
    w.vAppendImage(r);
  }
  w.rGetHeader().rGetThetaPicture().alloc(1, 1);
  w.rGetHeader().rGetPhiPicture().alloc(1, 1);
  w.vClose(w.rGetHeader());
  EXPECT_FALSE(w.bIsOpen());
  TImageRayFileRead rd;
  rd.vOpen(path("a.qvr").c_str(), false, false);
  EXPECT_EQ(rd.rGetHeader().sReadString("Strahlen", "Strahlenanzahl", ""), "15");
  EXPECT_EQ(rd.rGetHeader().sReadString("Strahlen", "Bildanzahl", ""), "3");
  EXPECT_FALSE(std::filesystem::exists(path("b.qvr")));
  // A writer can create again after closing.
  w.vCreate(path("b.qvr").c_str());
  w.vClose(QVMemIniFile());
  EXPECT_TRUE(std::filesystem::exists(path("b.qvr")));
  EXPECT_EQ(test::ulErrorOf([&] { w.vCreate(path("no/such/dir/c.qvr").c_str()); }),
            Gyra::err::kFileNotOpen);
  EXPECT_EQ(test::ulErrorOf([&] { w.vCreate(dir.c_str()); }), Gyra::err::kFileNotOpen);
  EXPECT_FALSE(w.bIsOpen());
}

TEST_F(ContainerFile, FailedCloseIsReportedAndKeepsExistingFile) {
  test::vWriteFile(path("old.qvr"), test::Bytes().text("previous"));
  TImageRayFileWrite2 w;
  w.vCreate(path("old.qvr").c_str());
  // The disk takes no more than 100 bytes: the header block cannot be written.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  QVMemIniFile ini;
  ini.vWriteString("Pad", "Text", std::string(200, 'x'));
  const uint32_t code = test::ulErrorOf([&] { w.vClose(ini); });
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(code, Gyra::err::kFileWrite);
  EXPECT_FALSE(w.bIsOpen());
  EXPECT_EQ(test::vFileBytes(path("old.qvr")), test::Bytes().text("previous").b);
  EXPECT_EQ(uFilesInDir(), 1u);
}

// A stream over the descriptor whose writes succeed and whose close reports a failure
// (as a network or full file system does at close), after releasing the descriptor.
FILE* pCloseFailingStream(int fd, const char* mode) {
  cookie_io_functions_t io{};
  io.read = [](void* c, char* buf, size_t n) -> ssize_t { return ::read(int(intptr_t(c)), buf, n); };
  io.write = [](void* c, const char* buf, size_t n) -> ssize_t { return ::write(int(intptr_t(c)), buf, n); };
  io.seek = [](void* c, off64_t* pos, int whence) -> int {
    const off64_t r = ::lseek64(int(intptr_t(c)), *pos, whence);
    if (r < 0) return -1;
    *pos = r;
    return 0;
  };
  io.close = [](void* c) -> int {
    ::close(int(intptr_t(c)));
    errno = EIO;
    return -1;
  };
  return fopencookie(reinterpret_cast<void*>(intptr_t(fd)), mode, io);
}

TEST_F(ContainerFile, CloseThatFailsReleasesTheStreamOnceAndKeepsExistingFile) {
  test::vWriteFile(path("old.qvr"), test::Bytes().text("previous"));
  Gyra::TStreamOpenerGuard failing(pCloseFailingStream);
  TImageRayFileWrite2 w;
  w.vCreate(path("old.qvr").c_str());
  TImageRayData r;
  vSetRecord(r, Fields{}, {1, 2, 3});
  w.vAppendImage(r);
  QVMemIniFile ini;
  EXPECT_EQ(test::ulErrorOf([&] { w.vClose(ini); }), Gyra::err::kFileWrite);
  EXPECT_FALSE(w.bIsOpen());
  EXPECT_EQ(test::vFileBytes(path("old.qvr")), test::Bytes().text("previous").b);
  EXPECT_EQ(uFilesInDir(), 1u);  // no temporary file left
}

TEST_F(ContainerFile, UnfinishedContainerLeavesExistingFileAlone) {
  test::vWriteFile(path("old.qvr"), test::Bytes().text("previous"));
  {
    TImageRayFileWrite2 w;
    w.vCreate(path("old.qvr").c_str());
    TImageRayData r;
    vSetRecord(r, Fields{}, {1, 2, 3});
    w.vAppendImage(r);
  }  // destroyed without vClose
  EXPECT_EQ(test::vFileBytes(path("old.qvr")), test::Bytes().text("previous").b);
  EXPECT_EQ(uFilesInDir(), 1u);
  {
    TImageRayFileWrite2 w;
    w.vCreate(path("new.qvr").c_str());
  }
  EXPECT_FALSE(std::filesystem::exists(path("new.qvr")));
}

TEST_F(ContainerFile, ReaderOfReaderHeaderKeepsEmbeddedPictures) {
  // A container made by hand with embedded pictures, copied through reader and writer.
  Container c;
  c.records = {record(4), record(2)};
  c.text = "[Strahlen]\r\nBildanzahl=2\r\nStrahlenanzahl=6\r\n\r\n";
  const std::string src = write("src.qvr", c.bytes());
  TImageRayFileRead rd;
  rd.vOpen(src.c_str(), false, false);
  TImageRayFileWrite2 w;
  w.vCreate(path("copy.qvr").c_str());
  for (int32_t i = 0; i < rd.iGetNumberImages(); ++i) w.vAppendImage(*rd.pReadImage(i));
  w.vClose(rd.rGetHeader());
  TImageRayFileRead back;
  back.vOpen(path("copy.qvr").c_str(), false, false);
  EXPECT_EQ(back.iGetNumberImages(), 2);
  EXPECT_EQ(back.rGetHeader().rGetThetaPicture()[0][0], 1.5f);
  EXPECT_EQ(back.rGetHeader().rGetPhiPicture()[0][0], 2.5f);
  EXPECT_EQ(vPositions(*back.pReadImage(1)), (std::vector<int32_t>{5, 5, 9}));
  EXPECT_EQ(back.dGetIntegrationTime(1), -1);  // version-2 record's filled-in value
}

// ---- reader on hand-made files ----

TEST_F(ContainerFile, ReadsVersion1And2WithEveryRecordVersion) {
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    Container c;
    c.version = version;
    c.records = {record(0, fieldsAt(1, 0, 1)), record(2, fieldsAt(2, 0, 2)),
                 record(3, fieldsAt(3, 0, 3)), record(4, fieldsAt(4, 0, 4))};
    c.text = "[Strahlen]\r\nBildanzahl=4\r\nStrahlenanzahl=12\r\n\r\n";
    c.v2Rays = 12;
    c.v2Images = 4;
    TImageRayFileRead rd;
    rd.vOpen(write("v.qvr", c.bytes()).c_str(), false, false);
    EXPECT_EQ(rd.iGetVersion(), version);
    ASSERT_EQ(rd.iGetNumberImages(), 4);
    EXPECT_EQ(rd.rGetIndex()[0].ulFilePosition, c.ulRecordsStart());
    EXPECT_EQ(rd.dGetThetaMax(0), 1);  // version 1: theta range is theta
    EXPECT_EQ(rd.dGetThetaMax(1), 15);
    EXPECT_EQ(rd.usGetMaxGreyValue(1), 0xFFFF);
    EXPECT_EQ(rd.usGetMaxGreyValue(2), 4000);
    EXPECT_EQ(rd.dGetTransmission(2), -1);
    EXPECT_EQ(rd.dGetTransmission(3), 0.875);
    EXPECT_EQ(rd.dGetLuminousFlux(), 10);
    EXPECT_EQ(vPositions(*rd.pReadImage(3)), (std::vector<int32_t>{5, 5, 9}));
    EXPECT_EQ(rd.pReadImage(0)->iGetVersion(), 1);
  }
}

TEST_F(ContainerFile, RayCountIsCorrectedInVersion1AndCheckedInVersion2) {
  Container c;
  c.records = {record(4), record(4)};
  c.text = "[Strahlen]\r\nBildanzahl=2\r\nStrahlenanzahl=100\r\n\r\n";
  TImageRayFileRead rd;
  rd.vOpen(write("v1.qvr", c.bytes()).c_str(), false, false);
  EXPECT_EQ(rd.llGetNumberRays(), 6);
  EXPECT_EQ(rd.rGetHeader().sReadString("Strahlen", "Strahlenanzahl", ""), "6");

  c.version = 2;
  c.v2Rays = 99;
  c.v2Images = 2;
  auto message = [&](const test::Bytes& b) {
    try {
      rd.vOpen(write("v2.qvr", b).c_str(), false, false);
    } catch (const qv::Error& e) {
      qv::deleteError();
      return qv::format("%08X %s", e.code(), e.text().c_str());
    }
    return std::string("opened");
  };
  const std::string named = "E05370D7 Datei '" + path("v2.qvr") + "' kann nicht gelesen werden: ";
  EXPECT_EQ(message(c.bytes()), named + "Falsche Strahlenanzahl (QVR-Version 2, Anzahl: 99)");
  EXPECT_FALSE(rd.bIsOpen());
  c.v2Rays = 100;
  c.v2Images = 3;
  EXPECT_EQ(message(c.bytes()), named + "Falsche Bildanzahl (QVR-Version 2, Anzahl: 3)");
  c.v2Images = 2;
  EXPECT_EQ(message(c.bytes()), "opened");
  EXPECT_EQ(rd.llGetNumberRays(), 6);  // version 2 also takes the records' sum
}

TEST_F(ContainerFile, FileLevelErrors) {
  Container good;
  good.text = "[Strahlen]\r\nBildanzahl=0\r\n\r\n";
  auto withWord = [&](size_t at, uint32_t v) {
    test::Bytes b = good.bytes();
    for (int i = 0; i < 4; ++i) b.b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  };
  auto withText = [&](const std::string& text) {
    Container c = good;
    c.records = {record(4)};
    c.text = text;
    return c.bytes();
  };
  test::Bytes cut = good.bytes();
  cut.b.resize(10);
  const struct {
    const char* name;
    test::Bytes bytes;
    uint32_t code;
    const char* text;
  } cases[] = {
      {"identifier", withWord(0, 0x12345678), Gyra::err::kFileFormat,
       "Falsche Kennung des QVR-Kopfes (gelesen: 305419896 != Kennung: 1408011030)"},
      {"version 3", withWord(4, 3), Gyra::err::kFileVersion,
       "Versionseintrag des QVR-Kopfes wird nicht unterstützt (gelesen: 3 > gültig: 2)"},
      // Damage says so in words: a file cut short, a block of the wrong form.
      {"file header cut", cut, Gyra::err::kFileRead, Gyra::io::sCutShort()},
      // An unclosed container: the file identifier stands where the header block should.
      {"header offset 0", withWord(8, 0), Gyra::err::kHeaderMarker, Gyra::io::sDamaged()},
      {"header offset past the end", withWord(8, 0xFFFFFFF0), Gyra::err::kHeaderRead, Gyra::io::sCutShort()},
      // The second "record" is the theta picture block.
      {"more images than records", withText("[Strahlen]\r\nBildanzahl=2\r\n\r\n"), Gyra::err::kRecordFormat,
       Gyra::io::sDamaged()},
      {"negative image count", withText("[Strahlen]\r\nBildanzahl=-1\r\n\r\n"), Gyra::err::kFileImageCount,
       "Ungültige Bildanzahl im Kopfblock: -1"},
      {"absurd image count", withText("[Strahlen]\r\nBildanzahl=2000000000\r\n\r\n"), Gyra::err::kFileImageCount,
       "Ungültige Bildanzahl im Kopfblock: 2000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImageRayFileRead rd;
    const std::string p = write("bad.qvr", c.bytes);
    try {
      rd.vOpen(p.c_str(), true, true);
      ADD_FAILURE() << "opened";
    } catch (const qv::Error& e) {
      qv::deleteError();
      EXPECT_EQ(e.code(), c.code);
      // The message names the file, then the reason (the container's own messages named it
      // only in the trace, which the user sees behind "Details").
      const std::string_view text = c.text;
      if (text.empty()) {
        EXPECT_EQ(e.text(), "Datei '" + p + "' kann nicht gelesen werden");
      } else {
        EXPECT_EQ(e.text(), "Datei '" + p + "' kann nicht gelesen werden: " + std::string(text));
      }
      EXPECT_GE(e.traceLines().size(), 2u);
    }
    EXPECT_FALSE(rd.bIsOpen());
  }
}

// Traces name the source file from the source root, whichever folder the project was built
// in: a user's report never carries the build machine's paths.
TEST_F(ContainerFile, ErrorTracesNameSourcesFromTheSourceRoot) {
  Container c;
  c.text = "[Strahlen]\r\nBildanzahl=0\r\n\r\n";
  test::Bytes bytes = c.bytes();
  for (int i = 0; i < 4; ++i) bytes.b[8 + size_t(i)] = uint8_t(0xFFFFFFF0u >> (8 * i));  // header offset past the end
  TImageRayFileRead rd;
  try {
    rd.vOpen(write("bad.qvr", bytes).c_str(), true, true);
    ADD_FAILURE() << "opened";
  } catch (const qv::Error& e) {
    qv::deleteError();
    std::vector<std::string> sources;
    for (const qv::TraceLine& t : e.traceLines()) sources.push_back(t.source);
    EXPECT_NE(std::find(sources.begin(), sources.end(), "ray/container/TGyraFileHeader.cpp"), sources.end())
        << e.fullText();
    for (const std::string& s : sources) EXPECT_TRUE(s.empty() || s.front() != '/') << e.fullText();
  }
}

TEST_F(ContainerFile, MissingUnreadableAndFolderPaths) {
  TImageRayFileRead rd;
  const std::string missing = path("none.qvr");
  try {
    rd.vOpen(missing.c_str(), false, false);
    ADD_FAILURE();
  } catch (const qv::Error& e) {
    qv::deleteError();
    EXPECT_EQ(e.code(), Gyra::err::kFileMissing);
    EXPECT_EQ(e.text(), "Datei '" + missing + "' existiert nicht!");
  }
  EXPECT_EQ(test::ulErrorOf([&] { rd.vOpen(dir.c_str(), false, false); }), Gyra::err::kFileNotOpen);
  // A name that leads to no regular file is not opened, naming it (a FIFO blocked for ever,
  // a job list's source file among them).
  TLanguage::setEnglisch();
  for (const auto& k : qvtest::specialKinds()) {
    const std::string p = path(std::string(k.word) + ".qvr");
    qvtest::makeSpecialFile(k.kind, p);
    qvtest::expectError([&] { rd.vOpen(p.c_str(), false, false); }, Gyra::err::kFileNotOpen,
                        "'" + p + "' is not a regular file (" + k.word + ")");
  }
  TLanguage::setDeutsch();
  if (geteuid() != 0) {  // root reads everything
    const std::string p = write("locked.qvr", test::Bytes().u32(0));
    chmod(p.c_str(), 0);
    EXPECT_EQ(test::ulErrorOf([&] { rd.vOpen(p.c_str(), false, false); }),
              Gyra::err::kFileNoAccess);
  }
  // A folder whose links go round in a loop: not "missing", the loop named.
  std::filesystem::create_symlink("loop", path("loop"));
  const std::string looped = path("loop") + "/m.qvr";
  qvtest::expectError([&] { rd.vOpen(looped.c_str(), false, false); }, Gyra::err::kFileNotOpen,
                      "Datei '" + looped + "' kann nicht geöffnet werden: die symbolischen Verknüpfungen von '" +
                          path("loop") + "' führen im Kreis");
}

TEST_F(ContainerFile, NoImageCountOpensEmpty) {
  Container c;
  TImageRayFileRead rd;
  rd.vOpen(write("e.qvr", c.bytes()).c_str(), false, false);
  EXPECT_EQ(rd.iGetNumberImages(), 0);
  int32_t idx = -7;
  EXPECT_FALSE(rd.iFindImage(0, 0, idx));
  EXPECT_EQ(idx, -7);
}

TEST_F(ContainerFile, NormalisationWithZeroFluxAndWithoutTarget) {
  Container c;
  c.records = {record(4, fieldsAt(0, 0, 0)), record(4, fieldsAt(1, 0, 0))};
  c.text = "[Strahlen]\r\nBildanzahl=2\r\n\r\n[Lvk]\r\nLichtstrom=1000\r\n\r\n";
  TImageRayFileRead rd;
  rd.vOpen(write("z.qvr", c.bytes()).c_str(), true, false);
  EXPECT_EQ(rd.dGetLightFluxPerImage(0), 0);
  EXPECT_EQ(rd.dGetNormalizedLuminousFlux(), 1000);

  Container d;
  d.records = {record(4, fieldsAt(0, 0, 3))};
  d.text = "[Strahlen]\r\nBildanzahl=1\r\n\r\n";
  rd.vOpen(write("n.qvr", d.bytes()).c_str(), true, true);
  EXPECT_EQ(rd.dGetLightFluxPerImage(0), 3);  // factor 1
  EXPECT_EQ(rd.dGetNormalizedLuminousFlux(), 3);
  EXPECT_EQ(rd.dGetTransmission(0), 0.875);  // has its own
}

TEST_F(ContainerFile, GettersCheckStateAndRange) {
  Container c;
  c.records = {record(4, fieldsAt(10, 0, 1)), record(4, fieldsAt(20, 0.005f, 1)),
               record(4, fieldsAt(30, 0.02f, 1))};
  c.text = "[Strahlen]\r\nBildanzahl=3\r\n\r\n";
  TImageRayFileRead rd;
  EXPECT_EQ(test::ulErrorOf([&] { rd.iGetNumberImages(); }), Gyra::err::kFileNotOpen);
  rd.vOpen(write("g.qvr", c.bytes()).c_str(), false, false);
  EXPECT_EQ(test::ulErrorOf([&] { rd.dGetPhi(3); }), Gyra::err::kFileIndex);
  EXPECT_EQ(test::ulErrorOf([&] { rd.dGetPhi(-1); }), Gyra::err::kFileIndex);
  EXPECT_EQ(test::ulErrorOf([&] { rd.pReadImage(3); }), Gyra::err::kFileIndex);

  const auto& groups = rd.rGetPhiGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].iFirst, 0);
  EXPECT_EQ(groups[0].iLast, 1);
  EXPECT_EQ(groups[1].iFirst, 2);
  EXPECT_NEAR(groups[1].dPhi, 0.02, 1e-7);

  rd.vClose();
  for (int32_t i : {-1, 0, 3})
    EXPECT_EQ(test::ulErrorOf([&] { rd.dGetPhi(i); }), Gyra::err::kFileNotOpen);
  EXPECT_EQ(test::ulErrorOf([&] { rd.pReadImage(0); }), Gyra::err::kFileNotOpen);
  EXPECT_EQ(test::ulErrorOf([&] { rd.llGetNumberRays(); }), Gyra::err::kFileNotOpen);
  int32_t idx = -1;
  // The search works on the index after closing.
  ASSERT_TRUE(rd.iFindImage(19, 0.001, idx));
  EXPECT_EQ(idx, 1);
  ASSERT_TRUE(rd.iFindImage(0, 0.015, idx));  // nearer to 0.02 than to 0
  EXPECT_EQ(idx, 2);
  ASSERT_TRUE(rd.iFindImage(15, 0, idx));  // equal theta distances: the lowest index
  EXPECT_EQ(idx, 0);
}

// A merge appends the supplement's images after the main file's: the images at one phi stand
// in several runs of records, and those near the pole lay beyond the search (theta 178.75 at
// phi 0 found image 1; an image typed at 177.5 showed one at 148.75). Every image is found by
// its own angles, whatever the order of the records; phi goes round.
TEST_F(ContainerFile, EveryImageIsFoundByItsAnglesWhateverTheOrderOfItsRecords) {
  const std::vector<TAt> layout = {
      // the main file: phi 0 and 15, theta 91.25 to 148.75 (those near the pole dropped)
      {91.25f, 0}, {120, 0}, {148.75f, 0}, {91.25f, 15}, {120, 15}, {148.75f, 15},
      // the supplement: the pole of phi 0, then of phi 15, then phi 0 once more
      {151.25f, 0}, {178.75f, 0}, {151.25f, 15}, {178.75f, 15}, {165, 0.004f},
      // a turned position near phi 360
      {271.25f, 359.995f}};
  TImageRayFileRead rd;
  rd.vOpen(write("merged.qvr", containerAt(layout).bytes()).c_str(), false, false);
  expectFound(rd, layout,
              {
                  {177.5, 0, 7},      // nearest the pole of phi 0: the supplement's, not the main file's last
                  {179, 14.9, 9},     // the pole of phi 15
                  {160, 0.002, 10},   // phi 0.004 is the column of phi 0 (within 0.01 of its first)
                  {150, 0, 2},        // equal distances: the lowest index
                  {270, -0.004, 11},  // phi -0.004 lies nearest to 359.995 when phi goes round
                  {100, 360, 0},      // phi 360 is phi 0
                  {100, -345, 3},     // and -345 is 15
              });
  // The phi groups stay the runs of the file.
  EXPECT_EQ(rd.rGetPhiGroups().size(), 6u);
}

// Phi goes round in the columns as in the distance: the images at 359.998 and 0.002 (and a
// record's 360, or -15 beside 345) are one column. As two, a theta looked for at phi 359.999
// found the nearest image of the column at 359.998 alone, not the image at that theta in the
// other half; the poles at theta 0 and 180 are found like every other image.
TEST_F(ContainerFile, ImagesAtTheEdgesOfTheCircleAreFoundByTheirAngles) {
  const std::vector<TAt> layout = {{100, 359.998f}, {120, 0.002f}, {140, 360},      {0, 0},   {180, 0.001f},
                                   {100, -15},      {120, 345},    {140, 344.995f}, {60, 180}};
  TImageRayFileRead rd;
  rd.vOpen(write("edges.qvr", containerAt(layout).bytes()).c_str(), false, false);
  // Three columns: round 0, round 345 and 180.
  const auto& columns = rd.rGetPhiColumns();
  ASSERT_EQ(columns.size(), 3u);
  for (const auto& column : columns) {
    EXPECT_GE(column.dPhi, 0);
    EXPECT_LT(column.dPhi, 360);
  }
  expectFound(rd, layout,
              {{120, 359.999, 1}, {100, 0.001, 0}, {140, 0, 2}, {140, -0.001, 2}, {1, 359.9, 3}, {179, 0, 4},
               {178, 360, 4}, {120, -15, 6}, {100, 345, 5}, {140, 705, 7}, {120, -14.998, 6}});
}

TEST_F(ContainerFile, OneImagePhiGroup) {
  Container c;
  c.records = {record(4)};
  c.text = "[Strahlen]\r\nBildanzahl=1\r\n\r\n";
  TImageRayFileRead rd;
  rd.vOpen(write("one.qvr", c.bytes()).c_str(), false, false);
  int32_t idx = -1;
  ASSERT_TRUE(rd.iFindImage(100, 100, idx));
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(rd.rGetPhiGroups().size(), 1u);
}

// A header whose text is longer than any ini text the program reads is refused at once, naming
// the file and the sizes, before its text is read (a sparse file: the text is never there); no
// writer writes such a header, and the file it was to write is not made.
TEST_F(ContainerFile, AHeaderLongerThanAnyIniTextIsRefusedNamingTheFile) {
  const uint32_t length = uint32_t(qv::kMaxTextFileBytes) + 1;
  const std::string p = path("long.qvr");
  test::Bytes head;
  head.u32(0x53EC8B16).i32(1).u32(12).u32(0x53EC8BE8).u32(1).u32(length);
  test::Bytes end;
  end.u32(0x53EC8BE9);
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(head.b.data(), 1, head.size(), f);
  ASSERT_EQ(fseeko(f, off_t(24) + off_t(length), SEEK_SET), 0);
  std::fwrite(end.b.data(), 1, end.size(), f);
  std::fclose(f);
  TLanguage::setEnglisch();
  qvtest::expectError(
      [&] {
        TImageRayFileRead rd;
        rd.vOpen(p.c_str(), false, false);
      },
      Gyra::err::kHeaderRead,
      "Cannot read file '" + p + "': The header text has 67108865 bytes; at most 67108864 are read");

  Gyra::TGyraFileHeader header;
  header.vWriteString("Lvk/Data", "Werte", std::string(size_t(qv::kMaxTextFileBytes), '1'));
  const std::string out = path("out.qvr");
  TImageRayFileWrite2 w;
  w.vCreate(out.c_str());
  try {
    w.vClose(header);
    ADD_FAILURE() << "a header no reader takes was written";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), Gyra::err::kHeaderWrite) << e.fullText();
    EXPECT_NE(e.text().find("bytes; at most 67108864 are read"), std::string::npos) << e.fullText();
    qv::deleteError();
  }
  TLanguage::setDeutsch();
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(ContainerFile, ReachesHeaderBeyond2GiB) {
  // A sparse file whose header block and pictures stand above 0x80000000.
  const uint32_t at = 0x80000010u;
  const std::string p = path("big.qvr");
  FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_TRUE(f);
  test::Bytes head;
  head.u32(0x53EC8B16).i32(1).u32(at);
  head.add(record(4));
  std::fwrite(head.b.data(), 1, head.size(), f);
  const std::string text = "[Strahlen]\r\nBildanzahl=1\r\n\r\n[CalibrationData]\r\nThetaImage=" +
                           std::to_string(at + 200) + "\r\nPhiImage=" + std::to_string(at + 300) +
                           "\r\n\r\n";
  test::Bytes tail = test::headerBlock(text);
  tail.b.resize(200, 0);
  tail.add(test::pictureBlock(1, 1, 0, 0, 3.f));
  tail.b.resize(300, 0);
  tail.add(test::pictureBlock(1, 1, 0, 0, 4.f));
  ASSERT_EQ(fseeko(f, off_t(at), SEEK_SET), 0);
  std::fwrite(tail.b.data(), 1, tail.size(), f);
  std::fclose(f);
  TImageRayFileRead rd;
  rd.vOpen(p.c_str(), false, false);
  EXPECT_EQ(rd.ulGetHeaderOffset(), at);
  EXPECT_EQ(rd.rGetHeader().rGetThetaPicture()[0][0], 3.f);
  EXPECT_EQ(rd.rGetHeader().rGetPhiPicture()[0][0], 4.f);
  EXPECT_EQ(vPositions(*rd.pReadImage(0)), (std::vector<int32_t>{5, 5, 9}));
}

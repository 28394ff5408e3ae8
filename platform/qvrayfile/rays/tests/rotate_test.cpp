#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ContainerTravel.h"
#include "QVMemIniFile.h"
#include "RaysFixture.h"
#include "TImageRayFileRead.h"
#include "qvutils_ini.h"

namespace {

namespace fs = std::filesystem;
using raystest::RaysFixture;

struct TRays {
  std::vector<float> x, y, z, dx, dy, dz;
};

TRays raysOf(const QVRAYFILE_FUNC& t, QVRHANDLE h, uint32_t image) {
  uint32_t rays = 0;
  EXPECT_EQ(t.ulGetImagePosition(h, image, nullptr, nullptr, nullptr, nullptr, nullptr, &rays), 0u);
  TRays r;
  for (auto* v : {&r.x, &r.y, &r.z, &r.dx, &r.dy, &r.dz}) v->resize(rays);
  uint32_t count = 0;
  EXPECT_EQ(t.ulGetRays(h, image, 1, 0, 0, rays, &count, r.x.data(), r.y.data(), r.z.data(), r.dx.data(),
                        r.dy.data(), r.dz.data(), nullptr, nullptr, nullptr, 0),
            0u);
  EXPECT_EQ(count, rays);
  return r;
}

std::string bytesOf(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

struct TRotation {
  const char* name;
  bool aboutY;
  int32_t steps;  // of "Lvk"/"Dc" (1 degree when the header has none)
};

class Rotation : public RaysFixture, public ::testing::WithParamInterface<TRotation> {};

// Turned copies of a container, one after the other.
class TurnedCopies : public RaysFixture {
 protected:
  // Turns the container of `source` by each turn in order (0: over about Y; else degrees about
  // Z), writing <name>_<k>.qvr; `last` is a handle of the last copy (the caller frees it) and
  // `path` its file.
  void turnedCopy(QVRHANDLE source, const std::string& name, const std::vector<int32_t>& turns, QVRHANDLE& last,
                  std::string& path) {
    last = source;
    for (size_t k = 0; k < turns.size(); ++k) {
      path = (dir / (name + "_" + std::to_string(k) + ".qvr")).string();
      ASSERT_EQ(turns[k] == 0 ? t.ulSaveFileRotatedY180(last, path.c_str(), 1)
                              : t.ulSaveFileRotatedZ(last, path.c_str(), 1, turns[k]),
                0u)
          << lastError();
      if (last != source) t.ulDeleteHandle(&last);
      ASSERT_EQ(t.ulCreateHandle(&last), 0u);
      ASSERT_EQ(t.ulOpenFile(last, path.c_str()), 0u) << lastError();
    }
  }
};

// Rays generated noise-free from the rotated copy are the source's rays turned by R.
TEST_P(Rotation, RaysOfTheCopyAreTheSourceRaysRotated) {
  const TRotation r = GetParam();
  const std::string dst = (dir / "rotated.qvr").string();
  const std::string before = bytesOf(path);
  const uint32_t result = r.aboutY ? t.ulSaveFileRotatedY180(h, dst.c_str(), 1)
                                   : t.ulSaveFileRotatedZ(h, dst.c_str(), 1, r.steps);
  ASSERT_EQ(result, 0u) << lastError();
  EXPECT_EQ(bytesOf(path), before);
  QVRHANDLE h2 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h2), 0u);
  ASSERT_EQ(t.ulOpenFile(h2, dst.c_str()), 0u) << lastError();
  const double a = r.steps * 3.14159265358979 / 180.0, c = std::cos(a), s = std::sin(a);
  auto turn = [&](float x, float y, float z, float out[3]) {
    if (r.aboutY) {
      out[0] = -x, out[1] = y, out[2] = -z;
    } else {
      out[0] = float(c * x - s * y), out[1] = float(s * x + c * y), out[2] = z;
    }
  };
  uint32_t n = 0;
  ASSERT_EQ(t.ulGetNumberImages(h, &n), 0u);
  size_t compared = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const TRays src = raysOf(t, h, i), rot = raysOf(t, h2, i);
    ASSERT_EQ(src.dx.size(), rot.dx.size());
    for (size_t k = 0; k < src.dx.size(); ++k, ++compared) {
      float d[3], p[3];
      turn(src.dx[k], src.dy[k], src.dz[k], d);
      turn(src.x[k], src.y[k], src.z[k], p);
      EXPECT_NEAR(rot.dx[k], d[0], 1e-5) << i << "/" << k;
      EXPECT_NEAR(rot.dy[k], d[1], 1e-5);
      EXPECT_NEAR(rot.dz[k], d[2], 1e-5);
      EXPECT_NEAR(rot.x[k], p[0], 1e-5);
      EXPECT_NEAR(rot.y[k], p[1], 1e-5);
      EXPECT_NEAR(rot.z[k], p[2], 1e-5);
    }
  }
  EXPECT_GT(compared, 50u);
  t.ulDeleteHandle(&h2);
}

INSTANTIATE_TEST_SUITE_P(Modes, Rotation,
                         ::testing::Values(TRotation{"Y180", true, 0}, TRotation{"Z45", false, 45},
                                           TRotation{"ZMinus90", false, -90}),
                         [](const auto& i) { return std::string(i.param.name); });

// A record's angles lie at fixed offsets: theta, phi behind marker and version, theta min
// and max 16 bytes further; rotated about Z only phi changes, modulo 360.
TEST_F(RaysFixture, RotationAboutZPatchesOnlyThePhiOfEachRecord) {
  const std::string dst = (dir / "z.qvr").string();
  ASSERT_EQ(t.ulSaveFileRotatedZ(h, dst.c_str(), 1, 350), 0u) << lastError();
  const std::string a = bytesOf(path), b = bytesOf(dst);
  // First record at 12 (version 1 file header), phi at 12 + 12; image 9 has phi 30.
  auto f32 = [](const std::string& s, size_t at) {
    float v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  };
  EXPECT_FLOAT_EQ(f32(a, 24), 0.f);
  EXPECT_FLOAT_EQ(f32(b, 24), 350.f);
  EXPECT_FLOAT_EQ(f32(b, 20), f32(a, 20));  // theta unchanged
  size_t diffs = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()) && i < 12 + 12 * 60; ++i) diffs += a[i] != b[i];
  EXPECT_LE(diffs, 12u * 4u);
}

// The header's LIDs turn with the rays and say where their maximum now lies. Worked out by
// hand: a turn about Y by 180° takes (C, gamma) to (180 - C, 180 - gamma), one about Z by 90°
// (one C step of "Lvk") takes C to C + 90. The camera LID (4 planes of 3 angles) turns either
// way, its maximum 9 (x 2000 lm / 1000) moving with it; the photometer LID (2 planes) turns
// about Y but not by 90° about Z, half its C step; the camera-photometer LID covers only gamma
// 0 to 90 and stays. The rotated copy said "Lichtstaerkemaximum=0" where the maximum had been.
TEST_F(RaysFixture, TheLidsTurnWithTheRaysAndSayWhereTheirMaximumNowLies) {
  QVMemIniFile lids;
  lids.vReadFromString(
      "[Lvk]\nLichtstrom=2000\nMc=4\nDc=90\nNg=3\nDg=90\nPhiMin=0\nMaxPosPhi=90\nMaxPosTheta=180\n"
      "[Lvk/Data]\nBasis=1000\n0=1 2 3\n1=9 4 5\n2=6 7 8\n3=0 0 0\n"
      "[PhotoLvk]\nLichtstrom=1000\nMc=2\nDc=180\nNg=3\nDg=90\n[PhotoLvk/Data]\nBasis=1000\n0=1 5 2\n1=3 4 0\n"
      "[CamPhotoLvk]\nLichtstrom=1000\nMc=4\nDc=90\nNg=2\nDg=90\n[CamPhotoLvk/Data]\nBasis=1000\n0=1 2\n1=3 4\n"
      "2=5 6\n3=7 8\n");
  QVMemIniFile header;
  header.vReadFromString(headerText());
  header.vDeleteSection("Lvk");
  std::vector<std::string> sections;
  lids.vReadSections(sections);
  for (const std::string& name : sections) header.vCopySection(lids, name);
  void* ini = nullptr;
  ASSERT_EQ(t.ulGetHeaderIni(h, &ini), 0u);
  ASSERT_EQ(ulIniFile_ReadFileFromStringA(static_cast<QVINIHANDLE>(ini), header.sGetFileText().c_str()), 0u);

  struct TLid {
    const char* section;
    std::vector<std::string> rows;
    double max, phi, gamma;  // the maximum keys; phi -1: none expected (the LID stayed)
  };
  const struct {
    const char* name;
    bool aboutY;
    std::vector<TLid> lids;
  } cases[] = {
      {"Y180",
       true,
       {{"Lvk", {"8 7 6", "5 4 9", "3 2 1", "0 0 0"}, 18, 90, 180},
        {"PhotoLvk", {"0 4 3", "2 5 1"}, 5, 180, 90},
        {"CamPhotoLvk", {"1 2", "3 4", "5 6", "7 8"}, 0, -1, 0}}},
      {"Z90",
       false,
       {{"Lvk", {"0 0 0", "1 2 3", "9 4 5", "6 7 8"}, 18, 180, 0},
        {"PhotoLvk", {"1 5 2", "3 4 0"}, 0, -1, 0},
        {"CamPhotoLvk", {"1 2", "3 4", "5 6", "7 8"}, 0, -1, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dst = (dir / (std::string(c.name) + ".qvr")).string();
    ASSERT_EQ(c.aboutY ? t.ulSaveFileRotatedY180(h, dst.c_str(), 1) : t.ulSaveFileRotatedZ(h, dst.c_str(), 1, 1), 0u)
        << lastError();
    Gyra::TImageRayFileRead rd;
    rd.vOpen(dst.c_str(), false, true);
    const QVMemIniFile& out = rd.rGetHeader();
    for (const TLid& l : c.lids) {
      SCOPED_TRACE(l.section);
      const std::string data = std::string(l.section) + "/Data";
      for (size_t i = 0; i < l.rows.size(); ++i) EXPECT_EQ(out.sReadString(data, std::to_string(i), ""), l.rows[i]) << i;
      if (l.phi < 0) {
        EXPECT_FALSE(out.bValueExists(l.section, "Lichtstaerkemaximum"));
        continue;
      }
      EXPECT_EQ(out.dReadFloat(l.section, "Lichtstaerkemaximum", -1), l.max);
      EXPECT_EQ(out.dReadFloat(l.section, "MaxPosPhi", -1), l.phi);
      EXPECT_EQ(out.dReadFloat(l.section, "MaxPosGamma", -1), l.gamma);
      EXPECT_EQ(out.dReadFloat(l.section, "MaxPosTheta", -1), 180 - l.gamma);
    }
    // The LID's other keys stay.
    EXPECT_EQ(out.sReadString("Lvk", "PhiMin", ""), "0");
    EXPECT_EQ(out.sReadString("Lvk", "Mc", ""), "4");
  }
}

// The rotated copy says where its images now lie. It kept the travel of its source ("Fahrweg"
// theta 90..180 for images now at 271.25..358.75, so the viewer's ray page could not reach
// them), the name of the source's rays ("Dateien"/"Strahlen") and no word of the turn, so a
// merge took it with the unrotated supplement. Worked out from the record rules: turned over
// about Y a theta up to 180 gains 180 and phi becomes -phi; about Z phi gains the angle; a
// phi range keeps its width with its start in 0..360.
TEST_F(TurnedCopies, TheCopySaysWhereItsImagesNowLie) {
  QVMemIniFile header;
  header.vReadFromString(headerText(
      "[Dateien]\nStrahlen=C:\\Messungen\\c.qvr\n[Insertion]\nSize=1\n"
      "[Insertion/1]\nStrahlen=/m/supp.qvr\nPhiMin=0\nPhiMax=360\nDeltaPhi=30\nThetaMin=150\nThetaMax=170\n"));
  void* ini = nullptr;
  ASSERT_EQ(t.ulGetHeaderIni(h, &ini), 0u);
  ASSERT_EQ(ulIniFile_ReadFileFromStringA(static_cast<QVINIHANDLE>(ini), header.sGetFileText().c_str()), 0u);
  struct TTurn {
    bool aboutY;
    int32_t steps;  // degrees: the header has no "Lvk"/"Dc"
  };
  const struct {
    const char* name;
    std::vector<TTurn> turns;
    double thetaMin, thetaMax, phiMin, phiMax;  // "Fahrweg" of the source: 10..170, 0..330
    double insertThetaMin, insertThetaMax, insertPhiMin, insertPhiMax;
    const char* y180;  // "Rotation" keys, "" when the section is gone
    const char* z;
  } cases[] = {
      {"Y180", {{true, 0}}, 190, 350, 30, 360, 330, 350, 0, 360, "1", "0"},
      {"Z45", {{false, 45}}, 10, 170, 45, 375, 150, 170, 0, 360, "0", "45"},
      {"ZMinus90", {{false, -90}}, 10, 170, 270, 600, 150, 170, 0, 360, "0", "270"},
      {"Y180ThenZ90", {{true, 0}, {false, 90}}, 190, 350, 120, 450, 330, 350, 0, 360, "1", "90"},
      {"Z90ThenY180", {{false, 90}, {true, 0}}, 190, 350, 300, 630, 330, 350, 0, 360, "1", "270"},
      {"Y180Twice", {{true, 0}, {true, 0}}, 10, 170, 0, 330, 150, 170, 0, 360, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> turns;
    for (const TTurn& turn : c.turns) turns.push_back(turn.aboutY ? 0 : turn.steps);
    QVRHANDLE from = 0;
    std::string dst;
    ASSERT_NO_FATAL_FAILURE(turnedCopy(h, c.name, turns, from, dst));
    Gyra::TImageRayFileRead rd;
    rd.vOpen(dst.c_str(), false, true);
    const QVMemIniFile& out = rd.rGetHeader();
    EXPECT_EQ(out.dReadFloat("Fahrweg", "ThetaMin", -1), c.thetaMin);
    EXPECT_EQ(out.dReadFloat("Fahrweg", "ThetaMax", -1), c.thetaMax);
    EXPECT_EQ(out.dReadFloat("Fahrweg", "PhiMin", -1), c.phiMin);
    EXPECT_EQ(out.dReadFloat("Fahrweg", "PhiMax", -1), c.phiMax);
    EXPECT_EQ(out.dReadFloat("Fahrweg", "DeltaPhi", -1), 30);
    EXPECT_EQ(out.dReadFloat("Insertion/1", "ThetaMin", -1), c.insertThetaMin);
    EXPECT_EQ(out.dReadFloat("Insertion/1", "ThetaMax", -1), c.insertThetaMax);
    EXPECT_EQ(out.dReadFloat("Insertion/1", "PhiMin", -1), c.insertPhiMin);
    EXPECT_EQ(out.dReadFloat("Insertion/1", "PhiMax", -1), c.insertPhiMax);
    EXPECT_EQ(out.sReadString("Insertion/1", "Strahlen", ""), "/m/supp.qvr");  // the supplement's file
    EXPECT_EQ(out.sReadString("Rotation", "Y180", ""), c.y180);
    EXPECT_EQ(out.sReadString("Rotation", "Z", ""), c.z);
    EXPECT_EQ(out.bSectionExists("Rotation"), *c.y180 != 0);
    EXPECT_EQ(out.sReadString("Dateien", "Strahlen", ""), "C:\\Messungen\\" + fs::path(dst).filename().string());
    // Every image lies in the travel: the ray pages' fields reach it, and it is found there.
    for (int32_t i = 0; i < rd.iGetNumberImages(); ++i) {
      const double theta = rd.dGetTheta(i), phi = Gyra::dPhiInTravel(rd.dGetPhi(i), c.phiMin, c.phiMax);
      EXPECT_GE(theta, c.thetaMin) << i;
      EXPECT_LE(theta, c.thetaMax) << i;
      EXPECT_GE(phi, c.phiMin) << i;
      EXPECT_LE(phi, c.phiMax) << i;
      EXPECT_NEAR(std::fmod(phi, 360.0), rd.dGetPhi(i), 1e-3) << i;
      uint32_t found = 9999;
      EXPECT_EQ(t.ulFindImage(from, float(theta), float(phi), &found), 0u) << lastError();
      EXPECT_EQ(found, uint32_t(i));
    }
    t.ulDeleteHandle(&from);
  }
  // Turned over twice, the header is the source's again, key for key, but for the rays' name.
  Gyra::TImageRayFileRead back;
  back.vOpen((dir / "Y180Twice_1.qvr").string().c_str(), false, true);
  std::vector<std::string> sections, keys;
  header.vReadSections(sections);
  for (const std::string& section : sections) {
    header.vReadSection(section, keys);
    for (const std::string& key : keys)
      if (section != "Dateien") {
        EXPECT_EQ(back.rGetHeader().sReadString(section, key, "-"), header.sReadString(section, key, "+"))
            << section << "/" << key;
      }
  }
}

// Images at the edges of what a travel holds: the pole at theta 0, theta 90, phi 0 and 0.002,
// 359.998 and a negative phi. Every turn puts each image where the copy's travel says and it
// is found there by its angles; its rays are the source's turned. The pole image went to theta
// -180 while the travel said 180..270: no field of the ray pages reached it.
TEST_F(TurnedCopies, EveryImageOfATurnedCopyLiesInItsTravelAndIsFoundThere) {
  struct {
    float theta, phi;
  } const layout[] = {{0, 0},   {45, 0.002f}, {90, 359.998f}, {0, 90},   {45, 90},
                      {90, 90}, {45, 180},    {90, 270},      {45, -15}, {90, 180}};
  const std::string source = (dir / "edges.qvr").string();
  {
    Gyra::TImageRayFileWrite2 w;
    fillHeader(w.rGetHeader(), 0.01);
    w.vCreate(source.c_str());
    int i = 0;
    for (const auto& at : layout) {
      Gyra::TImageRayData r;
      r.vSetThetaPhi(at.theta, at.phi, std::max(0.f, at.theta - 22.5f), std::min(90.f, at.theta + 22.5f), 45, 0.25f);
      r.vSetLightFluxPerRay(0.5f);
      r.vSetLightFluxPerImage(3);
      r.rGetRayList().vSetCount(6);
      int32_t* e = r.rGetRayList().piGetEntries();
      for (int k = 0; k < 6; ++k) e[k] = 50 + 13 * i + 97 * k;
      w.vAppendImage(r);
      ++i;
    }
    QVMemIniFile ini;
    ini.vReadFromString(lensText() + "[DataSize]\nTop=1\nBottom=38\nLeft=0\nRight=48\n[BasisGenerator]\nRandomMode=0\n"
                        "[Lvk]\nLichtstrom=2000\n[Fahrweg]\nThetaMin=0\nThetaMax=90\nDeltaTheta=45\nPhiMin=0\n"
                        "PhiMax=360\nDeltaPhi=90\n");
    w.vClose(ini);
  }
  QVRHANDLE src = 0;
  ASSERT_EQ(t.ulCreateHandle(&src), 0u);
  ASSERT_EQ(t.ulOpenFile(src, source.c_str()), 0u) << lastError();
  const struct {
    const char* name;
    std::vector<int32_t> turns;  // 0: about Y; else degrees about Z
    double thetaMin, thetaMax;   // the copy's travel
  } cases[] = {{"Y180", {0}, 180, 270}, {"Z90", {90}, 0, 90}, {"Y180Twice", {0, 0}, 0, 90},
               {"Y180ThenZ270", {0, 270}, 180, 270}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QVRHANDLE from = 0;
    std::string dst;
    ASSERT_NO_FATAL_FAILURE(turnedCopy(src, c.name, c.turns, from, dst));
    Gyra::TImageRayFileRead rd;
    rd.vOpen(dst.c_str(), false, true);
    const QVMemIniFile& out = rd.rGetHeader();
    EXPECT_EQ(out.dReadFloat("Fahrweg", "ThetaMin", -1), c.thetaMin);
    EXPECT_EQ(out.dReadFloat("Fahrweg", "ThetaMax", -1), c.thetaMax);
    const double phiMin = out.dReadFloat("Fahrweg", "PhiMin", -1), phiMax = out.dReadFloat("Fahrweg", "PhiMax", -1);
    // The turns as a whole (those about Z come last): about Y a direction (x, y, z) becomes
    // (-x, y, -z), about Z it turns by a.
    double a = 0;
    int overY = 0;
    for (const int32_t turn : c.turns) {
      if (turn == 0) ++overY;
      else a += turn;
    }
    const double ca = std::cos(a * M_PI / 180), sa = std::sin(a * M_PI / 180);
    for (int32_t i = 0; i < rd.iGetNumberImages(); ++i) {
      const double theta = rd.dGetTheta(i), phi = Gyra::dPhiInTravel(rd.dGetPhi(i), phiMin, phiMax);
      EXPECT_GE(theta, c.thetaMin) << i;
      EXPECT_LE(theta, c.thetaMax) << i;
      EXPECT_GE(rd.dGetThetaMin(i), c.thetaMin - 1e-3) << i;
      EXPECT_LE(rd.dGetThetaMax(i), c.thetaMax + 1e-3) << i;
      EXPECT_GE(phi, phiMin) << i;
      EXPECT_LE(phi, phiMax) << i;
      uint32_t found = 9999;
      EXPECT_EQ(t.ulFindImage(from, float(theta), float(phi), &found), 0u) << lastError();
      EXPECT_EQ(found, uint32_t(i)) << "theta " << theta << ", phi " << phi;
      const TRays before = raysOf(t, src, uint32_t(i)), after = raysOf(t, from, uint32_t(i));
      ASSERT_EQ(before.dx.size(), after.dx.size());
      for (size_t k = 0; k < before.dx.size(); ++k) {
        double d[3] = {before.dx[k], before.dy[k], before.dz[k]};
        if (overY % 2) d[0] = -d[0], d[2] = -d[2];
        const double x = ca * d[0] - sa * d[1], y = sa * d[0] + ca * d[1];
        EXPECT_NEAR(after.dx[k], x, 1e-5) << i << "/" << k;
        EXPECT_NEAR(after.dy[k], y, 1e-5) << i << "/" << k;
        EXPECT_NEAR(after.dz[k], d[2], 1e-5) << i << "/" << k;
      }
    }
    t.ulDeleteHandle(&from);
  }
  t.ulDeleteHandle(&src);
}

TEST_F(RaysFixture, CancelledRotationLeavesNoFileBehind) {
  const std::string dst = (dir / "cancel.qvr").string();
  ASSERT_EQ(t.ulSetCallback(h, [](void*, uint32_t, const char*, uint32_t, uint32_t, uint32_t flags) -> uint32_t {
    return flags == 0x20 ? 1 : 0;
  }, nullptr), 0u);
  EXPECT_EQ(t.ulSaveFileRotatedY180(h, dst.c_str(), 1), kQVRayFileCancelled);
  t.ulFreeError(0);
  EXPECT_FALSE(std::filesystem::exists(dst));
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.path().filename().string().find("cancel") != std::string::npos;
  EXPECT_EQ(files, 0u);
}

}  // namespace

// The expert calculations run over a sample container through the container library.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <filesystem>
#include <regex>
#include <vector>

#include "AtomicFile.h"
#include "ExpertCalc.h"
#include "ExpertFixture.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TLanguage.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"

using namespace qvr;
namespace fs = std::filesystem;

namespace {

class ExpertRun : public experttest::ContainerFixture {
 protected:
  // Total flux of all rays as the library hands them out.
  double totalFlux() {
    std::vector<uint32_t> counts;
    const uint32_t most = ulReadRayCounts(t, h, counts);
    std::vector<float> flux(most);
    double sum = 0;
    for (uint32_t i = 0; i < counts.size(); ++i) {
      uint32_t n = 0;
      EXPECT_EQ(t.ulGetRays(h, i, 2, 1, 1, most, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, flux.data(), 0),
                0u);
      for (uint32_t k = 0; k < n; ++k) sum += flux[k];
    }
    return sum;
  }
  static void readImage(TImage& img, const std::string& p) {
    ASSERT_EQ(ulImage_ReadFile1(img.handle(), p.c_str(), 1), 0u) << p;
  }
  // Sum over the picture of pixel * factor(line).
  template <class F>
  static double weightedSum(const TImage& img, F&& factor) {
    double s = 0;
    float** p = img.lines();
    for (int l = 0; l < img.iLines(); ++l)
      for (int c = 0; c < img.iColumns(); ++c) s += double(p[l][c]) * factor(l);
    return s;
  }
};

}  // namespace

TEST_F(ExpertRun, LidProjectionHoldsEveryRaysFluxAsIntensityOnTheFineGrid) {
  const std::string out = dir + "/proj.pf";
  std::vector<uint32_t> asked;
  const TRunResult r = vCalcLidProjection(t, h, out, [&](uint32_t done, uint32_t all) {
    EXPECT_EQ(all, uint32_t(info.iImages));
    asked.push_back(done);
    return false;
  });
  EXPECT_FALSE(r.bAborted);
  EXPECT_EQ(r.ullSkipped, 0u);
  EXPECT_EQ(r.ullRays, uint64_t(info.llRays));
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(asked[0], 0u);
  EXPECT_EQ(asked[1], 10u);
  EXPECT_EQ(asked[2], 20u);
  TImage img;
  readImage(img, out);
  ASSERT_EQ(img.iLines(), 901);
  ASSERT_EQ(img.iColumns(), 1800);
  // Intensity times cell solid angle gives the flux back.
  const double flux = totalFlux();
  EXPECT_NEAR(weightedSum(img, [](int l) { return dGetCellSolidAngle(l, 0.2, 0.2, 1); }), flux, 1e-4 * flux);
  // The disk faces gamma 0 (theta 180): nothing above the horizon.
  EXPECT_EQ(weightedSum(img, [](int l) { return l < 440 ? 1.0 : 0.0; }), 0.0);
}

TEST_F(ExpertRun, AnAbortedRunLeavesTheEarlierFileAsItWas) {
  for (int which = 0; which < 3; ++which) {
    const std::string out = dir + "/old" + std::to_string(which) + ".pf";
    const std::string qvl = sReplaceExtension(out, ".qvl");
    writeFile(out, "earlier picture");
    writeFile(qvl, "earlier lid");
    std::vector<uint32_t> asked;
    const auto abortAt10 = [&](uint32_t done, uint32_t) {
      asked.push_back(done);
      return done == 10;
    };
    TRunResult r;
    if (which == 0) r = vCalcLidProjection(t, h, out, abortAt10);
    if (which == 1) r = vCalcIlluminanceSphere(t, h, 1.0, 15, 5, out, abortAt10);
    if (which == 2) r = vMergeCamPics(t, h, {90, 180, 0, 345, 512, 1}, out, abortAt10);
    EXPECT_TRUE(r.bAborted) << which;
    EXPECT_EQ(asked, (std::vector<uint32_t>{0, 10})) << which;
    EXPECT_EQ(readFile(out), "earlier picture") << which;
    EXPECT_EQ(readFile(qvl), "earlier lid") << which;
  }
  // No temporary file left behind.
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
    EXPECT_FALSE(qv::bIsScratchName(e.path().filename().string())) << e.path();
  }
}

TEST_F(ExpertRun, SphereIlluminanceFollowsTheInverseSquareAndWritesItsLid) {
  const std::string near = dir + "/sphere100.pf", far = dir + "/sphere200.pf";
  const TSphereResult a = vCalcIlluminanceSphere(t, h, 100, 15, 5, near);
  const TSphereResult b = vCalcIlluminanceSphere(t, h, 200, 15, 5, far);
  EXPECT_EQ(a.ullMisses, 0u);  // every ray starts inside a large sphere
  EXPECT_EQ(a.ullRays, uint64_t(info.llRays));
  TImage ea, eb;
  readImage(ea, near);
  readImage(eb, far);
  ASSERT_EQ(ea.iLines(), 37);
  ASSERT_EQ(ea.iColumns(), 24);
  // Illuminance times cell area gives the hit flux back (pole lines: one cap per line); the
  // line at theta 90 (87.5 .. 92.5) the scan of theta 90 .. 180 covers by half its area, and it
  // holds the flux of that half.
  const auto area = [](double R) {
    return [R](int l) {
      return dGetCellSolidAngle(l, 5, 15, R * R) / (l == 0 || l == 36 ? 24.0 : 1.0) * (l == 18 ? 0.5 : 1.0);
    };
  };
  EXPECT_NEAR(weightedSum(ea, area(100)), a.dHitFlux, 1e-3 * a.dHitFlux);
  // Far field: E * R^2 does not depend on R (line means: the rays' sub-pixel noise differs
  // from run to run).
  float** pa = ea.lines();
  float** pb = eb.lines();
  for (int l = 24; l < 36; ++l) {
    double sa = 0, sb = 0;
    for (int c = 0; c < 24; ++c) {
      sa += pa[l][c] * 1e4;
      sb += pb[l][c] * 4e4;
    }
    EXPECT_NEAR(sa, sb, 0.03 * sa) << l;
  }
  // The pole line holds the same value in every column.
  EXPECT_EQ(pa[36][0], pa[36][23]);
  // The report is shown on a German screen: every number with the decimal comma; it names
  // both files the run wrote.
  EXPECT_TRUE(std::regex_match(a.sReport, std::regex("Lichtstrom Photom\\.: [0-9,]+ lm, Lichtstrom Kam\\.: [0-9,]+ lm, "
                                                     "100,0000 % Strahlen verwendet, [0-9]+,[0-9]{4} % "
                                                     "Lichtstrom verwendet\n"
                                                     "Geschrieben: '.*' \\(Beleuchtungsstärke\\) und '.*' "
                                                     "\\(Lichtstärkeverteilung\\)")))
      << a.sReport;
  EXPECT_NE(a.sReport.find("'" + near + "' (Beleuchtungsstärke) und '" + dir + "/sphere100.qvl'"), std::string::npos);

  // The LID file: the sphere's grid, intensities R^2 * E, gamma = 180 - theta of the sphere's
  // lines (line 0 is theta 0, +Z): the emitter's light at gamma 0..90, where the container's
  // own LID has it (it had it at gamma 90..180, its maximum at gamma 175 beside theta 5).
  void* lid = nullptr;
  ASSERT_EQ(ulLid_CreateHandle(&lid), 0u);
  ASSERT_EQ(ulLid_ReadFile(lid, (dir + "/sphere100.qvl").c_str(), 1), 0u);
  uint32_t nC = 0, nG = 0;
  ulLid_GetParamUL(lid, 51, &nC, 0, 0);
  ulLid_GetParamUL(lid, 50, &nG, 0, 0);
  EXPECT_EQ(nC, 24u);
  EXPECT_EQ(nG, 37u);
  std::vector<float> gammas(nG);
  ulLid_GetGAngles(lid, gammas.data(), nG);
  for (uint32_t k = 0; k < nG; ++k) EXPECT_FLOAT_EQ(gammas[k], 5.0f * float(k));
  for (const auto& [c, k] : {std::pair{5u, 3u}, std::pair{0u, 0u}, std::pair{12u, 10u}, std::pair{23u, 30u}}) {
    float v = 0;
    ASSERT_EQ(ulLid_GetLidValue(lid, c, k, &v), 0u);
    EXPECT_NEAR(v, pa[36 - k][c] * 1e4, 1e-3 * std::max(1.0f, v)) << "C " << c * 15 << ", gamma " << k * 5;
  }
  ulLid_DeleteHandle(&lid);
  // The keys of its maximum follow its values.
  QVMemIniFile qvl;
  qvl.vReadFromIniFile(dir + "/sphere100.qvl");
  EXPECT_LE(qvl.dReadFloat("Lvk", "MaxPosGamma", -1), 10);
  EXPECT_EQ(qvl.dReadFloat("Lvk", "MaxPosTheta", -1), 180 - qvl.dReadFloat("Lvk", "MaxPosGamma", -1));
  // So do the rows that hold data: gamma 0 .. 90 (the container's LID states the whole sphere).
  EXPECT_EQ(qvl.iReadInteger("Lvk", "ThetaBegPos", -1), 0);
  EXPECT_EQ(qvl.iReadInteger("Lvk", "ThetaEndPos", -1), 18);
  // Its flux is that of the rays that reached the sphere (it stated an integral of its values
  // between their angles, which a partial scan's last row takes past the scan's edge).
  EXPECT_NEAR(qvl.dReadFloat("Lvk", "Lichtstrom", 0), a.dHitFlux, 1e-9 * a.dHitFlux);
}

// Each result picture names what its values are, in the screen's language, with their unit
// and the angles of its axes (every one said "Grauwert / LSB(korr.)"): the LID projection and
// the double-scan halves hold luminous intensities, the sphere illuminances.
TEST_F(ExpertRun, ResultPicturesNameWhatTheyHold) {
  const auto header = [](const std::string& path) {
    const std::string bytes = readFile(path);
    return bytes.substr(0, bytes.find('\0'));
  };
  const struct {
    bool english;
    const char* value;
    const char* unit;
  } intensity[] = {{false, "Value0=Lichtst\xe4rke\r\n", "Unit0=cd\r\n"},
                   {true, "Value0=Luminous intensity\r\n", "Unit0=cd\r\n"}},
    illuminance[] = {{false, "Value0=Beleuchtungsst\xe4rke\r\n", "Unit0=lx\r\n"},
                     {true, "Value0=Illuminance\r\n", "Unit0=lx\r\n"}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k ? "English" : "German");
    if (intensity[k].english) TLanguage::setEnglisch(); else TLanguage::setDeutsch();
    const std::string folder = dir + (k ? "/en/" : "/de/");
    fs::create_directories(folder);
    vCalcLidProjection(t, h, folder + "proj.pf");
    vCalcIlluminanceSphere(t, h, 3, 15, 5, folder + "sphere.pf");
    vCalcDoubleScan(t, h, folder);
    for (const auto& [file, label] : {std::pair{"proj.pf", intensity[k]}, std::pair{"1.pf", intensity[k]},
                                      std::pair{"2.pf", intensity[k]}, std::pair{"sphere.pf", illuminance[k]}}) {
      const std::string text = header(folder + file);
      EXPECT_NE(text.find(label.value), std::string::npos) << file << ":\n" << text;
      EXPECT_NE(text.find(label.unit), std::string::npos) << file << ":\n" << text;
      EXPECT_EQ(text.find("Grauwert"), std::string::npos) << file;
      EXPECT_EQ(text.find("Greyvalue"), std::string::npos) << file;
    }
  }
  TLanguage::setDeutsch();
}

TEST_F(ExpertRun, MergedPictureOfTheWholeScan) {
  const std::string out = dir + "/merged.pf";
  int32_t x0, y0, x1, y1;
  ASSERT_EQ(t.ulGetImageArea(h, &x0, &y0, &x1, &y1), 0u);
  vMergeCamPics(t, h, {95, 180, 0, 345, 600, 1}, out);
  TImage img;
  readImage(img, out);
  // theta 92.5..182.5 (18 images), phi -7.5..352.5 (24 images).
  const TMergeSize s = mergedSize(x1 - x0 + 1, y1 - y0 + 1, 24, 18, 600);
  EXPECT_EQ(img.iColumns(), s.iWidth);
  EXPECT_EQ(img.iLines(), s.iHeight);
  // Pixel values are whole ray counts.
  double lit = 0;
  float** p = img.lines();
  for (int l = 0; l < img.iLines(); ++l)
    for (int c = 0; c < img.iColumns(); ++c) {
      EXPECT_EQ(p[l][c], std::floor(p[l][c]));
      lit += p[l][c] > 0;
    }
  EXPECT_GT(lit, 0);
}

// A sample whose every camera pixel carries rays: the merged picture shows each image
// over its whole phi width (phi ± the record's half width), so the images of a theta row
// tile the picture's width without gaps.
class ExpertRunLitPictures : public ExpertRun {
 protected:
  qvsample::TSampleOptions options() const override {
    qvsample::TSampleOptions o;
    o.iLines = 10;
    o.iColumns = 12;
    o.dFocalPixels = 6;
    o.dEmitterPixels = 100;  // every pixel sees the emitter
    o.iMinRaysPerImage = 120;
    o.dRaysPerLumen = 1e-3;
    return o;
  }
};

TEST_F(ExpertRunLitPictures, MergedImagesCoverTheirWholePhiWidth) {
  const std::string out = dir + "/merged.pf";
  vMergeCamPics(t, h, {95, 175, 0, 345, 240, 1}, out);  // fewer output columns per image than camera columns
  TImage img;
  readImage(img, out);
  float** p = img.lines();
  int rows = 0;
  for (int l = 0; l < img.iLines(); ++l) {
    int lit = 0;
    for (int c = 0; c < img.iColumns(); ++c) lit += p[l][c] > 0;
    if (lit == 0) continue;
    ++rows;
    // Rounding leaves at most a column at either edge of each of the 24 images.
    EXPECT_GE(lit, img.iColumns() - 2 * 24) << "line " << l;
  }
  EXPECT_GT(rows, img.iLines() / 2);
}

TEST_F(ExpertRun, DoubleScanHalvesPicturesAndCorrelation) {
  std::vector<uint32_t> first, second;
  vSplitHalves(t, h, first, second);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.size(), second.size());
  float phi = -1;
  t.ulGetImagePosition(h, second[0], &phi, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(phi, 180, 0.02);
  const double m1 = dHalfPicture(t, h, first, dir + "/1.pf", "0°");
  const double m2 = dHalfPicture(t, h, second, dir + "/2.pf", "180°");
  EXPECT_LT(std::fabs(m1), 45);
  EXPECT_LT(std::fabs(m2), 45);
  TImage img;
  readImage(img, dir + "/1.pf");
  EXPECT_EQ(img.iColumns(), 7200);
  EXPECT_EQ(img.iLines(), 37);
  const std::vector<double> sums = vCrossCorrelationFiles(dir + "/1.pf", dir + "/2.pf", 4, dir + "/1.txt");
  const std::string text = readFile(dir + "/1.txt");
  std::string expected;
  for (double v : sums) expected += qv::format("%e\n", v);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);

  qvtest::expectError([&] { dHalfPicture(t, h, {}, dir + "/x.pf", "180°"); }, 0x5100000,
                      "Keine Strahlen in der 180°-Hälfte");
  EXPECT_FALSE(fs::exists(dir + "/x.pf"));
  qvtest::expectError([&] { vCrossCorrelationFiles(dir + "/1.pf", dir + "/none.pf", 4, dir + "/2.txt"); }, 0x5100000,
                      "Fehler beim Lesen der Datei " + dir + "/none.pf");
  EXPECT_FALSE(fs::exists(dir + "/2.txt"));
}

// The page's whole calculation: the same three files as the steps one by one, its progress
// counted over both halves' records, and an abort at any step leaves the folder as it was.
TEST_F(ExpertRun, DoubleScanCalculationWritesAllThreeFilesOrNone) {
  std::vector<uint32_t> first, second;
  vSplitHalves(t, h, first, second);
  const uint32_t records = uint32_t(first.size() + second.size());
  const double m1 = dHalfPicture(t, h, first, dir + "/1.pf", "0°");
  const double m2 = dHalfPicture(t, h, second, dir + "/2.pf", "180°");
  vCrossCorrelationFiles(dir + "/1.pf", dir + "/2.pf", 4, dir + "/1.txt");
  const std::string out = dir + "/whole/";
  fs::create_directories(out);
  std::vector<uint32_t> seen;
  const TDoubleScanResult r = vCalcDoubleScan(t, h, out, [&](uint32_t done, uint32_t total) {
    EXPECT_EQ(total, records);
    seen.push_back(done);
    return false;
  });
  EXPECT_FALSE(r.bAborted);
  EXPECT_DOUBLE_EQ(r.dMean1, m1);
  EXPECT_DOUBLE_EQ(r.dMean2, m2);
  for (const char* name : {"1.pf", "2.pf", "1.txt"})
    EXPECT_EQ(readFile(out + name), readFile(dir + "/" + name)) << name;
  // Asked before every record and once before the correlation.
  ASSERT_EQ(seen.size(), size_t(records) + 1);
  for (uint32_t i = 0; i < records; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(seen.back(), records);

  for (uint32_t at : {0u, records / 2 + 1, records}) {
    SCOPED_TRACE(at);
    const std::string none = dir + "/none" + std::to_string(at) + "/";
    fs::create_directories(none);
    const TDoubleScanResult a = vCalcDoubleScan(t, h, none, [&](uint32_t done, uint32_t) { return done >= at; });
    EXPECT_TRUE(a.bAborted);
    EXPECT_TRUE(fs::is_empty(none));
  }
}

// A file that cannot take its new content (a folder another program put at its name while
// the run worked, or one there before) fails the run before any file is replaced: the files
// keep their earlier content, byte for byte with their permissions, those that did not exist
// are not made, and no scratch file stays. The message names the file as a folder, in both
// languages.
TEST_F(ExpertRun, DoubleScanFilesThatCannotAllBeReplacedAreAllPutBack) {
  const std::string earlierPf("alt \x00\xff\r\n1.pf", 12), earlierTxt = "-1.0e+00\r\nalt\n";
  const struct {
    const char* name;
    const char* folder;  // the name a folder stands under
    bool earlier;        // 1.pf and 1.txt (the two files that are not the folder) were there before
  } cases[] = {{"second, with earlier files", "2.pf", true},
               {"second, nothing before", "2.pf", false},
               {"last, with earlier files", "1.txt", true},
               {"last, nothing before", "1.txt", false}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/case" + std::to_string(n++) + "/";
    fs::create_directories(out);
    std::map<std::string, std::string> before;
    if (c.earlier)
      for (const char* name : {"1.pf", "2.pf", "1.txt"}) {
        if (std::string(name) == c.folder) continue;
        before[name] = std::string(name) == "1.txt" ? earlierTxt : earlierPf;
        std::ofstream(out + name, std::ios::binary) << before[name];
        fs::permissions(out + name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      }
    for (const bool english : {false, true}) {
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      const std::string text = qvtest::errorText([&] {
        vCalcDoubleScan(t, h, out, [&](uint32_t done, uint32_t total) {
          if (done >= total) fs::create_directories(out + c.folder);
          return false;
        });
      });
      EXPECT_EQ(text, english ? "Cannot create file '" + out + c.folder + "': a folder of that name exists"
                              : "Die Datei '" + out + c.folder +
                                    "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner");
      std::set<std::string> names;
      for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
      std::set<std::string> expected{c.folder};
      for (const auto& [name, bytes] : before) expected.insert(name);
      EXPECT_EQ(names, expected);
      EXPECT_TRUE(fs::is_directory(out + c.folder));
      for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(qvtest::fileBytes(out + name) == bytes) << name << " holds other bytes";
        EXPECT_EQ(fs::status(out + name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
            << name;
      }
    }
    TLanguage::setDeutsch();
  }
}

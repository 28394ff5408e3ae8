// The sample measurement and the demo configuration: what conversions, the LID and the
// program need of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "FormatTable.h"
#include "QVMemIniFile.h"
#include "QVRayFile.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLvkData.h"
#include "TRayFormats.h"
#include "TRayLvkGenerator.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace {

class Sample : public ::testing::Test {
 protected:
  void SetUp() override { config(""); }
  void TearDown() override {
    qv::deleteError();
    getGyraGlobalConfig().Init((qvtest::testDir() / "none.ini").string());
  }
  void config(const std::string& text) {
    std::ofstream(qvtest::configFile(), std::ios::binary) << text;
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
  std::string path(const std::string& name) const { return (qvtest::testDir() / name).string(); }
  // The sample is the same for every test: written once per test program.
  static const std::string& sample() {
    static const std::string p = [] {
      const std::string at = (fs::temp_directory_path() / ("raysmith_sample_" + std::to_string(::getpid()) + ".qvr"))
                                  .string();
      info() = qvsample::writeSampleContainer(at);
      std::atexit([] { fs::remove(fs::temp_directory_path() / ("raysmith_sample_" + std::to_string(::getpid()) + ".qvr")); });
      return at;
    }();
    return p;
  }
  static qvsample::TSampleInfo& info() {
    static qvsample::TSampleInfo i;
    return i;
  }
  // The sample binned into a LID on a grid of `step` degrees through the camera model its
  // header initialises, with the default smoothing or without it.
  static Gyra::TLvkData binned(double step, bool smooth) {
    Gyra::TImageRayFileRead rd;
    rd.vOpen(sample().c_str(), true, false);
    Gyra::TLvkData lvk;
    lvk.vSetLvkMeasureParam(0, true, 0, 360, step, 0, 180, step);
    lvk.vSetLvkSmoothParam(false, 3, 3, &smooth);
    Gyra::TRayLvkGenerator gen(&lvk);
    gen.vReadConfig(&rd.rGetHeader());
    EXPECT_EQ(gen.dGetKameraRadius(), qvsample::TSampleOptions{}.dKameraRadius);
    gen.vStartConversion(rd.rGetDataSize());
    for (int i = 0; i < rd.iGetNumberImages(); ++i) gen.vAppendRays(*rd.pReadImage(i));
    gen.vStopConversion();
    lvk.vCalcLvk(true, 0);
    return lvk;
  }
  // The mean of row g over the C planes: the emitter is rotationally symmetric.
  static double mean(const Gyra::TLvkData& lvk, int g) {
    double s = 0;
    for (int c = 0; c < lvk.iGetMc(); ++c) s += lvk.dGetLichtstaerke(c, g);
    return s / lvk.iGetMc();
  }
};

TEST_F(Sample, HeaderCarriesTheCalibratedMeasurement) {
  Gyra::TImageRayFileRead rd;
  rd.vOpen(sample().c_str(), true, true);
  const qvsample::TSampleOptions o;
  const int images = int(90 / o.dDeltaTheta) * int(360 / o.dDeltaPhi);
  EXPECT_EQ(rd.iGetNumberImages(), images);
  EXPECT_EQ(info().iImages, images);
  EXPECT_EQ(rd.llGetNumberRays(), info().llRays);
  EXPECT_EQ(rd.rGetDataSize(), CRectangle(0, o.iLines - 1, 0, o.iColumns - 1));
  EXPECT_EQ(rd.dGetThetaMin(), 90);
  EXPECT_EQ(rd.dGetThetaMax(), 180);
  EXPECT_EQ(rd.dGetPhiMax(), 360);
  EXPECT_EQ(rd.dGetDeltaPhi(), o.dDeltaPhi);

  auto& h = rd.rGetHeader();
  const std::string lens = "ObjektivWechsel/" + h.sReadString("ObjektivWechsel", "Current", "");
  EXPECT_NE(lens, "ObjektivWechsel/");
  EXPECT_EQ(h.dReadFloat(lens, "KameraRadius", 0), o.dKameraRadius);
  EXPECT_EQ(h.dReadFloat(lens, "PhotoRadius", 0), o.dPhotoRadius);
  EXPECT_EQ(h.dReadFloat("Photometer", "RadiusGeometrical", 0), o.dPhotoRadius);
  EXPECT_NEAR(h.dReadFloat("Lvk", "Lichtstrom", 0), o.dLichtstrom, 1e-3);
  EXPECT_NEAR(info().dFlux, o.dLichtstrom, 1e-3);
  // The stored LID lies on the scan's grid, as a measuring program stores it.
  EXPECT_EQ(h.dReadFloat("Lvk", "Dc", 0), o.dDeltaPhi);
  EXPECT_EQ(h.dReadFloat("Lvk", "Dg", 0), o.dDeltaTheta);
  EXPECT_EQ(h.iReadInteger("Lampe", "Anzahl", 0), 1);
  EXPECT_EQ(h.dReadFloat("Lampe", "Lichtstrom0", 0), o.dLichtstrom);
  EXPECT_GT(h.dReadFloat("Allgemein", "Datum", 0), 0);
  // The calibration pictures travel in the file, covering the data size; the lens axis
  // (phi 0, theta 90) lies on the middle pixel.
  const auto& theta = h.rGetThetaPicture();
  const auto& phi = h.rGetPhiPicture();
  ASSERT_TRUE(theta.bIsAllocated() && phi.bIsAllocated());
  EXPECT_EQ(theta.getExtension(), rd.rGetDataSize());
  EXPECT_EQ(phi[o.iLines / 2][o.iColumns / 2], 0.f);
  EXPECT_EQ(theta[o.iLines / 2][o.iColumns / 2], 90.f);
  EXPECT_LT(phi[0][0], 0.f);
  EXPECT_LT(theta[0][0], 90.f);

  // Every image's flux is the Lambertian emitter's flux into its patch.
  for (int i : {0, 5, images / 2, images - 1}) {
    const Gyra::TImageRayData* r = rd.pReadImage(i);
    const double g1 = 180 - r->dGetThetaMax(), g2 = 180 - r->dGetThetaMin();
    EXPECT_NEAR(r->dGetLightFluxPerImage(), qvsample::dLambertPatchFlux(o.dLichtstrom, g1, g2, 2 * r->dGetDeltaPhi()),
                1e-4)
        << i;
    EXPECT_NEAR(r->dGetLightFluxPerRay() * double(r->ulGetRayCount()), r->dGetLightFluxPerImage(), 1e-4) << i;
  }
}

// Binned into a LID through the camera model the header initialises, the sample is a
// Lambertian emitter: I(gamma) = I(0) cos(gamma).
TEST_F(Sample, BinnedIntoALidFollowsTheCosineLaw) {
  try {
    const Gyra::TLvkData lvk = binned(5, true);
    const auto& gammas = lvk.rGetGammaAngles();
    ASSERT_EQ(int(gammas.size()), lvk.iGetNg());
    // The LID is normalised to 1000 lm, which a Lambertian emitter sends out with I(0) = 1000 / pi.
    const double i0 = 1000 / M_PI;
    for (int g = 0; g < lvk.iGetNg(); ++g) {
      const double gamma = gammas[size_t(g)];
      const double want = gamma < 90 ? std::cos(gamma * M_PI / 180) : 0.0;
      EXPECT_NEAR(mean(lvk, g) / i0, want, 0.05) << "gamma " << gamma;
    }
  } catch (const qv::Error& e) {
    FAIL() << e.fullText();
  }
}

// With the default smoothing and without it, on each grid every row up to gamma 80 holds
// the law within 4 % of its value (the mean over the C planes). Unsmoothed, a polar cap gets
// its rays from the images at the pole alone: with them as many rays per lumen as the rest,
// the pole of the 5 degree grid came to 0.86 of the law; it is within 2 % now. The smoothing
// fits the pole to the rows next to it, which puts it within 5 % (0.95 on the 4.5 degree grid).
TEST_F(Sample, EveryRowFollowsTheCosineLawWithOrWithoutSmoothing) {
  try {
    for (const bool smooth : {false, true})
      for (const double step : {2.5, 4.5, 5.0, 7.2}) {
        SCOPED_TRACE(std::to_string(step) + (smooth ? " smoothed" : ""));
        const Gyra::TLvkData lvk = binned(step, smooth);
        const double i0 = 1000 / M_PI;
        for (int g = 0; g < lvk.iGetNg() && lvk.rGetGammaAngles()[size_t(g)] <= 80 + 1e-9; ++g) {
          const double gamma = lvk.rGetGammaAngles()[size_t(g)];
          const double tolerance = g > 0 ? 0.04 : smooth ? 0.05 : 0.02;
          EXPECT_NEAR(mean(lvk, g) / (i0 * std::cos(gamma * M_PI / 180)), 1, tolerance) << "gamma " << gamma;
        }
      }
  } catch (const qv::Error& e) {
    FAIL() << e.fullText();
  }
}

// The demo's images round the pole carry the rays of a measured image, whatever the scan's
// step: each that reaches the polar cap of a LID on the scan's grid 152 800 and each other that
// reaches the rows the pole is fitted to (within 14.4 degrees) 57 300, a little fewer as the
// intensity falls; beyond, 600 per lumen of its flux. The flux stays the emitter's.
TEST_F(Sample, TheDemosImagesRoundThePoleCarryAMeasuredImagesRaysOnEveryStep) {
  try {
    for (const double step : {5.0, 2.5}) {
      SCOPED_TRACE(step);
      qvsample::TSampleOptions o = qvsample::demoSampleOptions();
      o.dDeltaTheta = step;
      o.dDg = 5;
      const std::string p = path("demo.qvr");
      const qvsample::TSampleInfo info = qvsample::writeSampleContainer(p, o);
      EXPECT_NEAR(info.dFlux, o.dLichtstrom, 1e-3);
      // The demo's sample.qvr, and M1_Kamera.qvr.
      EXPECT_EQ(info.llRays, step == 5.0 ? 6923112 : 13292280);
      Gyra::TImageRayFileRead rd;
      rd.vOpen(p.c_str(), false, false);
      for (int i = 0; i < rd.iGetNumberImages(); ++i) {
        const Gyra::TImageRayData& image = *rd.pReadImage(i);
        const double fromPole = 180 - image.dGetThetaMax();
        const uint32_t n = image.ulGetRayCount();
        if (fromPole < step / 2 + 1.9) {
          EXPECT_GE(n, 152800u * std::cos(fromPole * M_PI / 180 + step * M_PI / 180)) << fromPole;
          EXPECT_LE(n, 152800u);
        } else if (fromPole < 14.4) {
          EXPECT_GE(n, 57300u * std::cos((fromPole + step) * M_PI / 180)) << fromPole;
          EXPECT_LE(n, 57300u);
        } else {
          EXPECT_NEAR(n, image.dGetLightFluxPerImage() * o.dRaysPerLumen, 1.0) << fromPole;
        }
      }
    }
  } catch (const qv::Error& e) {
    FAIL() << e.fullText();
  }
}

// Through the conversion engine into every ray format, with the configured (pass-through)
// ray tracer: each file holds the requested rays and flux, starting on the camera sphere.
TEST_F(Sample, ConvertsIntoEveryRayFormat) {
  config(std::string("[RayTracer]\nNumber=1\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=") + PASS_TRACER + "\n");
  Gyra::TImageRayFileRead rd;
  rd.vOpen(sample().c_str(), true, false);
  const double radiusMm = 1000 * qvsample::TSampleOptions{}.dKameraRadius;
  for (const gentest::Format& f : gentest::formatTable<gentest::Plain>()) {
    SCOPED_TRACE(f.name);
    try {
      const std::string p = path(std::string("out.") + f.ext);
      auto g = f.make(&rd, p, false, 2000, 0);
      g->vReadConfig(&rd.rGetHeader());
      g->vStartConversion(rd.rGetDataSize());
      for (int i = 0; i < rd.iGetNumberImages(); ++i) g->vAppendRays(*rd.pReadImage(i));
      g->vStopConversion();
      EXPECT_EQ(g->iGetRayCount(), 2000);
      g.reset();
      const gentest::ReadBack r = gentest::readBack(*f.file(p));
      ASSERT_EQ(r.rays.size(), 2000u);
      // Speos files are radiometric: constant-amplitude rays read back in watts of 555 nm.
      const double want = std::string(f.name) == "Speos" ? gentest::kFlux / 683.0 : gentest::kFlux;
      EXPECT_NEAR(r.raySum, want, 1e-3 * want);
      int below = 0;  // rays going into the lower half, where the emitter faces
      for (const auto& ray : r.rays) {
        ASSERT_NEAR(std::sqrt(double(ray.x) * ray.x + double(ray.y) * ray.y + double(ray.z) * ray.z), radiusMm,
                    1e-3 * radiusMm);
        if (ray.dz < 0) ++below;
      }
      EXPECT_GT(below, 1990);
      fs::remove(p);
    } catch (const qv::Error& e) {
      ADD_FAILURE() << e.fullText();
    }
  }
}

TEST_F(Sample, RefusesAScanThatDoesNotTileTheHalfSphere) {
  const std::string p = path("bad.qvr");
  const struct {
    double dTheta, dPhi;
    const char* text;
  } cases[] = {{7, 15, "DeltaTheta (7) does not divide 90 degrees into whole steps"},
               {-5, 15, "DeltaTheta (-5) does not divide 90 degrees into whole steps"},
               {5, 0, "DeltaPhi (0) does not divide 360 degrees into whole steps"},
               {5, 25, "DeltaPhi (25) does not divide 360 degrees into whole steps"}};
  for (const auto& k : cases) {
    qvsample::TSampleOptions o;
    o.dDeltaTheta = k.dTheta;
    o.dDeltaPhi = k.dPhi;
    qvtest::expectError([&] { qvsample::writeSampleContainer(p, o); }, 0x5100000, k.text);
    EXPECT_FALSE(fs::exists(p));
  }
}

// The demo configuration offers every ray format, names the dummy ray tracer and lists
// the sample as the recent file; its folder is the base path.
TEST_F(Sample, DemoConfigurationReadsBack) {
  const fs::path folder = qvtest::testDir() / "demo";
  const std::string container = (folder / qvsample::kSampleName).string();
  const std::string file = qvsample::writeDemoConfiguration(folder.string(), container);
  EXPECT_EQ(fs::path(file), folder / "Raysmith.ini");
  TGyra530Config& cfg = getGyraGlobalConfig();
  cfg.Init(file);
  EXPECT_EQ(fs::path(cfg.srGetBasePathA()), folder / "");
  for (const char* s : qvsample::kConversionSections) EXPECT_TRUE(cfg.bCommonSectionExists(s)) << s;
  TRayFormats formats;
  const int rayFormats = TRayFormats::rfASAP | TRayFormats::rfLucidShape | TRayFormats::rfTracePro |
                         TRayFormats::rfSpeos | TRayFormats::rfSimulux | TRayFormats::rfPhotopia |
                         TRayFormats::rfZemax | TRayFormats::rfTM25 | TRayFormats::rfLightTools;
  EXPECT_EQ(formats.iGetAvailableDstFormats() & rayFormats, rayFormats);
  EXPECT_EQ(cfg.lConfigReadLong("RayTracer", "Number", 0), 1);
  EXPECT_EQ(cfg.ConfigReadString("RayTracer/RayTracer0", "Library", "", false), "libQVRayTracerDummy.so");
  EXPECT_EQ(cfg.lConfigReadLong("MRU", "Number", 0), 1);
  EXPECT_EQ(cfg.CommonReadString("MRU", "0", "", false, nullptr), container);
  // Ini text of the product: CRLF line ends.
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[MRU]\r\nNumber=1\r\n"), std::string::npos);
}

// The run command's demo: every plug-in that ships (the pass-through tracer current), the
// merge commands, the navigator on the demo's projects with its templates in the folder.
TEST_F(Sample, TheFullDemoConfigurationOffersEveryPlugInAndCommand) {
  const fs::path folder = qvtest::testDir() / "demo";
  qvsample::TDemoOptions options;
  options.bEveryPlugIn = true;
  options.bEveryCommand = true;
  options.sProjectDirectory = (folder / "Projekte").string();
  const std::string file =
      qvsample::writeDemoConfiguration(folder.string(), (folder / qvsample::kSampleName).string(), options);
  TGyra530Config& cfg = getGyraGlobalConfig();
  cfg.Init(file);
  ASSERT_EQ(cfg.lConfigReadLong("RayTracer", "Number", 0), 4);
  EXPECT_EQ(cfg.lConfigReadLong("RayTracer", "Current", -1), 0);
  const char* tracers[] = {"libQVRayTracerDummy.so", "libQVRayTracerCube.so", "libQVRayTracerClosestAxis.so",
                           "libQVRayTracerSphere.so"};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(cfg.ConfigReadString("RayTracer/RayTracer" + std::to_string(i), "Library", "", false), tracers[i]);
  EXPECT_EQ(cfg.lConfigReadLong("LvkFilter", "Number", 0), 1);
  EXPECT_EQ(cfg.ConfigReadString("LvkFilter/Filter0", "Library", "", false), "libQVLvkFilterPlaneProjDLL.so");
  EXPECT_TRUE(cfg.bConfigReadBool("Ergaenzungsmessung", "Available", false));
  EXPECT_TRUE(cfg.bConfigReadBool("ProjectType", "Merge", false));
  EXPECT_TRUE(cfg.bConfigReadBool("ProjectEditor", "Available", false));
  EXPECT_EQ(cfg.CommonReadString("ProjectEditor", "Directory", "", false, nullptr), options.sProjectDirectory);
  const std::string info = cfg.CommonReadString("ProjectEditor", "TemplateFile", "", false, nullptr);
  EXPECT_EQ(info, "ProjectInfoTemplate.ini");
  for (const std::string& name : {info, std::string("ProjectMeasureResultTemplate.ini"), std::string("Template.ini")})
    EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
}

TEST_F(Sample, ToolWritesSampleAndDemo) {
  const fs::path folder = qvtest::testDir() / "tool demo";
  const std::string cmd = std::string("'") + SAMPLE_TOOL + "' '" + folder.string() + "' > /dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(folder / "sample.qvr"));
  EXPECT_TRUE(fs::is_regular_file(folder / "Raysmith.ini"));
  for (const char* name : {"project.prj", "M1_Kamera.qvr", "M1_Kamera.qvl", "M1_Kamera_log.txt",
                           "M1_Kamera_pe_scandata.dat", "M1_Kamera_camera_scandata.dat", "M2_Photometer.qvl",
                           "M2_Photometer_log.txt", "M2_Photometer_pe_scandata.dat"})
    EXPECT_TRUE(fs::is_regular_file(folder / "Messprojekte" / "Lambert-Strahler" / name)) << name;
  EXPECT_NE(std::system((std::string("'") + SAMPLE_TOOL + "' 2> /dev/null").c_str()), 0);
  {
    // The demo states its version, the one the tool prints for the run command, which writes a
    // demo of another (or none: a demo of before) anew: a demo of before kept its pole images
    // of too few rays.
    const fs::path printed = qvtest::testDir() / "version.txt";
    ASSERT_EQ(std::system((std::string("'") + SAMPLE_TOOL + "' --demo-version > '" + printed.string() + "'").c_str()),
              0);
    const auto text = [](const fs::path& p) {
      std::ifstream in(p, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text(printed), std::to_string(qvsample::kDemoVersion) + "\n");
    EXPECT_EQ(text(folder / qvsample::kDemoVersionFile), text(printed));
  }
  {
    // The sample carries the measurement's results beside its rays.
    Gyra::TImageRayFileRead rd;
    rd.vOpen((folder / "sample.qvr").c_str(), true, false);
    for (const char* section : {"PhotoLvk", "CamPhotoLvk", "Spectral", "BurnIn", "PoleMonitoring",
                                "OCXMeasureDevicesData"})
      EXPECT_TRUE(rd.rGetHeader().bSectionExists(section)) << section;
  }
  // The tool's sample carries the data items, read back through the container library.
  QVRAYFILE_FUNC t{};
  ASSERT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  QVRHANDLE h = 0;
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, (folder / "sample.qvr").c_str()), 0u);
  uint32_t top = 0, n = 0, id = 0;
  ASSERT_EQ(t.ulCtrGetNumberItems(h, 0, &top), 0u);
  ASSERT_EQ(top, 1u);
  char name[64] = {}, ext[16] = {};
  ASSERT_EQ(t.ulCtrGetItemByIndex(h, 0, 0, &id, name, sizeof name, ext, sizeof ext), 0u);
  EXPECT_STREQ(name, qvsample::kSampleItemFolder);
  EXPECT_STREQ(ext, ".<D>");
  ASSERT_EQ(t.ulCtrGetNumberItems(h, id, &n), 0u);
  std::vector<std::string> items;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t item = 0;
    ASSERT_EQ(t.ulCtrGetItemByIndex(h, id, i, &item, name, sizeof name, ext, sizeof ext), 0u);
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(t.ulCtrGetItem(h, item, nullptr, 0, nullptr, 0, &data, &size), 0u);
    EXPECT_GT(size, 0u) << name;
    items.push_back(std::string(name) + ext);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"Notiz.txt", "Farbverlauf.png", "Ebene.pf", "Rohdaten.bin"}));
  t.ulDeleteHandle(&h);
}

// The demo's containers store their LIDs on their scan's grid (the camera measurement on every
// other theta step of its 2.5 degree scan, as its story says), and the supplementary
// measurement's LID covers the part it measured: gamma 0 .. 30 (theta 150 .. 180), its values
// per 1000 lm of its own 250 lm, so that absolutely it holds the emitter's I(gamma) =
// 1000 lm / pi cos(gamma) = 318.31 cd cos(gamma) there, and nothing beyond.
TEST_F(Sample, TheDemosLidsLieOnTheirScansAndTheSupplementsCoversWhatItMeasured) {
  const fs::path project = qvsample::writeDemoProject(path("projects"), qvsample::TSampleOptions{});
  const struct {
    std::string file;
    double dc, dg;
  } cases[] = {{sample(), 15, 5},
               {(project / "M1_Kamera.qvr").string(), 15, 5},
               {(project / "M1_Kamera.qvl").string(), 15, 5},
               {(project / "M1_Ergaenzung.qvr").string(), 15, 5},
               {(project / "M1_merged.qvr").string(), 15, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    QVMemIniFile h;
    if (fs::path(c.file).extension() == ".qvl") {
      h.vReadFromIniFile(c.file);
    } else {
      Gyra::TImageRayFileRead rd;
      rd.vOpen(c.file.c_str(), false, false);
      h = rd.rGetHeader();
    }
    const double dc = h.dReadFloat("Lvk", "Dc", 0), dg = h.dReadFloat("Lvk", "Dg", 0);
    EXPECT_EQ(dc, c.dc);
    EXPECT_EQ(dg, c.dg);
    for (const auto& [step, scan] : {std::pair{dc, h.dReadFloat("Fahrweg", "DeltaPhi", 0)},
                                     std::pair{dg, h.dReadFloat("Fahrweg", "DeltaTheta", 0)}})
      EXPECT_NEAR(std::remainder(step, scan), 0.0, 1e-9) << step << " on a scan of " << scan;
  }

  Gyra::TImageRayFileRead rd;
  rd.vOpen((project / "M1_Ergaenzung.qvr").c_str(), false, false);
  QVMemIniFile& h = rd.rGetHeader();
  Gyra::TLvkData lvk;
  lvk.vReadIni(&h, nullptr);
  EXPECT_EQ(lvk.eGetScanMode(), 2);
  EXPECT_EQ(lvk.iGetPhiBegPos(), 0);
  EXPECT_EQ(lvk.iGetPhiEndPos(), 23);
  EXPECT_EQ(lvk.iGetThetaBegPos(), 0);
  EXPECT_EQ(lvk.iGetThetaEndPos(), 6);  // gamma 30
  EXPECT_EQ(h.dReadFloat("Lvk", "ThetaMin", 0), 150);
  EXPECT_EQ(h.dReadFloat("Lvk", "ThetaMax", 0), 180);
  const double flux = h.dReadFloat("Lvk", "Lichtstrom", 0);
  EXPECT_NEAR(flux, 250.0, 1e-3);  // 1000 lm sin^2(30 degrees)
  for (int g = 0; g < lvk.iGetNg(); ++g) {
    const double gamma = g * 5.0;
    const double absolute = gamma <= 30 ? 1000 / M_PI * std::cos(gamma * M_PI / 180) : 0.0;
    for (int c = 0; c < lvk.iGetMc(); c += 6)
      EXPECT_NEAR(lvk.dGetLichtstaerke(c, g) * flux / 1000, absolute, 1e-4 * 318.31) << "C " << c * 15 << ", gamma " << gamma;
  }
  EXPECT_NEAR(lvk.dGetLichtstaerke(0, 0), 1273.24, 0.06);  // cd per 1000 lm of its 250 lm, 5 digits
}

TEST(SampleItems, ThePictureIsAPngOfStoredDeflateBlocks) {
  const std::vector<uint8_t> png = qvsample::samplePng(2, 1);
  // Signature, IHDR (2 x 1, 8 bits, RGB), then IDAT and IEND as written out by hand.
  const std::vector<uint8_t> head{0x89, 'P',  'N',  'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0,    0,    0,    2,   0,    0,    0,    1,    8, 2, 0, 0,  0};
  ASSERT_GE(png.size(), head.size() + 4);
  EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + long(head.size())), head);
  // IDAT: zlib header 78 01, one final stored block of 7 bytes (filter 0, two RGB pixels),
  // then the Adler-32 of those bytes.
  const std::vector<uint8_t> idat{0, 0, 0, 18, 'I', 'D', 'A', 'T', 0x78, 0x01, 0x01, 7, 0, 0xF8, 0xFF,
                                  0, 0, 0, 128, 255, 0, 128, 0x05, 0x84, 0x02, 0x00};
  const size_t at = head.size() + 4;  // behind the IHDR CRC
  ASSERT_GE(png.size(), at + idat.size());
  EXPECT_EQ(std::vector<uint8_t>(png.begin() + long(at), png.begin() + long(at + idat.size())), idat);
  // IEND with its well-known CRC (checks the CRC of every chunk).
  const std::vector<uint8_t> iend{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(std::vector<uint8_t>(png.end() - 12, png.end()), iend);
}

}  // namespace

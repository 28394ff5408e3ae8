// Distortion look-up table, shading, ideal angle pictures, configuration and the file
// dialogs, on a small camera whose calibration pictures the tests choose.
#include <filesystem>
#include <fstream>

#include "QvTestSupport.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TGyraBildGenerator.h"
#include "TGyraFileHeader.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using TPlane16 = TGyraBildGenerator::TPlane16;

namespace {

const CRectangle kPicture(0, 59, 0, 79);

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

Rastr::TFloatPicture constant(float v) {
  Rastr::TFloatPicture p(kPicture);
  for (int l = kPicture.top; l <= kPicture.bottom; ++l)
    for (int c = kPicture.left; c <= kPicture.right; ++c) p[l][c] = v;
  return p;
}

// Focal length 100 pixels, optical centre (40, 30), whole picture usable; the camera
// model is initialised from a header whose calibration pictures are the simulator's
// ideal ones (or what a test puts in instead).
class DistFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qvtest::testDir();
    fs::create_directories(dir / "corr");
    config("");
    sim.vSetCameraModel(&model);
    sim.vSetFixedCameraParam(40, 30, 2);
    sim.vSetPixelDistance(1e-5);
    sim.vSetVariableCameraParam(0, 0, 0.001, false);
    sim.vSetDataSize(kPicture);
    sim.vSetDarkArea(CRectangle());
    plane.alloc(kPicture);
    sim.vGenerate(0, 0, &plane);  // fixes the picture extension
    sim.vCalcPhiThetaOmegaPict(idealPhi, idealTheta, nullptr);
  }
  void config(const std::string& extra, const std::string& cameraRadius = "3") {
    put(dir / "Raysmith.ini", "[ObjektivWechsel]\nCurrent=L1\n[ObjektivWechsel/L1]\nTPictureCorrection=corr/pc.ini\n"
                              "OffsetTheta=0\nOffsetPhi=0\nKameraRadius=" + cameraRadius + "\nDataSize=ds.ini\nDarkArea=dark.ini\n"
                              "Phi=phi.pf\nTheta=theta.pf\nRaumwinkel=omega.pf\n" + extra);
    getGyraGlobalConfig().Init((dir / "Raysmith.ini").string());
  }
  // The angle pictures of a barrel-distorted camera over the whole picture.
  static void barrelAngles(Rastr::TFloatPicture& phi, Rastr::TFloatPicture& theta) {
    for (int l = 0; l <= 59; ++l)
      for (int c = 0; c <= 79; ++c) {
        double y = c - 40.0, z = 30.0 - l;
        const double k = 1 + 4e-5 * (y * y + z * z);
        y *= k;
        z *= k;
        const double r = std::sqrt(1e4 + y * y + z * z);
        phi[l][c] = static_cast<float>(-std::atan2(y, 100.0) * 180 / M_PI);
        theta[l][c] = static_cast<float>((M_PI - std::acos(z / r)) * 180 / M_PI);
      }
  }
  void initModel(const Rastr::TFloatPicture& phi, const Rastr::TFloatPicture& theta) {
    Gyra::TGyraFileHeader h;
    h.vReadFromString("[ObjektivWechsel]\nCurrent=L1\n[ObjektivWechsel/L1]\nOffsetTheta=0\nOffsetPhi=0\n"
                      "[DataSize]\nTop=0\nBottom=59\nLeft=0\nRight=79\n");
    h.rGetPhiPicture() = phi;
    h.rGetThetaPicture() = theta;
    model.vInit(&h);
    model.vCalc();
  }

  fs::path dir;
  TDistPictManager model;
  TGyraBildGenerator sim;
  TPlane16 plane;
  Rastr::TFloatPicture idealPhi, idealTheta;
};

TEST_F(DistFixture, IdealAnglePicturesOfThePinholeCamera) {
  EXPECT_NEAR(idealPhi[30][40], 0, 1e-6);
  EXPECT_NEAR(idealTheta[30][40], 90, 1e-5);
  // One pixel right of the centre: phi = −atan(1/100); one line up: theta = 90 + atan(1/100).
  EXPECT_NEAR(idealPhi[30][41], -std::atan(0.01) * 180 / M_PI, 1e-5);
  EXPECT_NEAR(idealTheta[29][40], 90 + std::atan(0.01) * 180 / M_PI, 1e-5);
  for (int c = 1; c <= 79; ++c) ASSERT_LT(idealPhi[10][c], idealPhi[10][c - 1]);
  for (int l = 1; l <= 59; ++l) ASSERT_LT(idealTheta[l][20], idealTheta[l - 1][20]);
  Rastr::TFloatPicture phi, theta, omega;
  sim.vCalcPhiThetaOmegaPict(phi, theta, &omega);
  // Solid angle of the centre pixel: about (1/100)² steradian; borders copy their neighbours.
  EXPECT_NEAR(omega[30][40], 1e-4, 1e-6);
  EXPECT_EQ(omega[30][0], omega[30][1]);
  EXPECT_EQ(omega[0][5], omega[1][5]);
  EXPECT_EQ(omega[59][79], omega[58][79]);
}

TEST_F(DistFixture, CalibrationEqualToTheIdealPicturesMapsEachPixelOntoItself) {
  initModel(idealPhi, idealTheta);
  sim.vSetSimDistortionParam(true);
  sim.vGenerate(0, 0, &plane);
  for (int l = 1; l <= 58; ++l)
    for (int c = 1; c <= 78; ++c) {
      const auto e = sim.GetLutEntry(l, c);
      ASSERT_TRUE(e.bHasSource()) << l << "," << c;
      // The line search runs along the neighbouring column, whose theta differs a
      // little off the axis: a fraction of a pixel at the corners of this wide lens.
      EXPECT_NEAR(e.column - 1 + e.columnFraction, c, 0.01) << l << "," << c;
      EXPECT_NEAR(e.line - 1 + e.lineFraction, l, 0.15) << l << "," << c;
    }
  // The first and last column of the data size have no source.
  for (int l = 0; l <= 59; ++l) {
    EXPECT_FALSE(sim.GetLutEntry(l, 0).bHasSource()) << l;
    EXPECT_FALSE(sim.GetLutEntry(l, 79).bHasSource()) << l;
  }
  // A ramp passes the distortion step unchanged inside; no-source pixels become 0.
  for (int l = 0; l <= 59; ++l)
    for (int c = 0; c <= 79; ++c) plane[l][c] = static_cast<unsigned short>(1000 + 10 * c + 10 * l);
  CRectangle r = kPicture;
  sim.vDistortion(&plane, r);
  for (int l = 1; l <= 58; ++l)
    for (int c = 1; c <= 78; ++c) ASSERT_NEAR(plane[l][c], 1000 + 10 * c + 10 * l, 2) << l << "," << c;
  EXPECT_EQ(plane[10][0], 0);
  EXPECT_EQ(plane[10][79], 0);
}

TEST_F(DistFixture, ShiftedCalibrationMovesThePicture) {
  // The calibrated camera sees at every pixel what the ideal one sees 3 columns further
  // left: a picture of a square appears 3 columns further right.
  Rastr::TFloatPicture phi(kPicture), theta(kPicture);
  for (int l = 0; l <= 59; ++l)
    for (int c = 0; c <= 79; ++c) {
      phi[l][c] = idealPhi[l][std::max(c - 3, 0)] + (c < 3 ? 1.0f : 0.0f);
      theta[l][c] = idealTheta[l][std::max(c - 3, 0)];
    }
  initModel(phi, theta);
  sim.vSetSimDistortionParam(true);
  sim.vSetRectangleObject(0.4, 0.4, 0, 0, 0, true, true, 400);  // corners 20 pixels apart around (40, 30)
  sim.vGenerate(0, 0, &plane);
  EXPECT_EQ(plane[30][40 + 3], 400);
  EXPECT_EQ(plane[30][31 + 3], 400);
  EXPECT_EQ(plane[30][31], 0);
  EXPECT_EQ(plane[30][49 + 3], 400);
  EXPECT_EQ(plane[30][52], 400);
  EXPECT_EQ(plane[30][54], 0);
  for (int c = 0; c <= 3; ++c) EXPECT_FALSE(sim.GetLutEntry(30, c).bHasSource()) << c;
}

TEST_F(DistFixture, DistortedPictureEqualsTheSampleOfEveryPixel) {
  // A barrel-distorted camera; the picture with distortion must equal the undistorted
  // picture sampled through the table at every pixel of the data size.
  Rastr::TFloatPicture phi(kPicture), theta(kPicture);
  barrelAngles(phi, theta);
  initModel(phi, theta);
  sim.vSetSphereObject(0.06, 0, 0, 0, 3000);
  sim.vSetObjectRepeats(3, 2, 0.1, 0.2);
  sim.vSetSmoothing(true);
  for (const auto& a : {std::pair{0.0, 0.0}, std::pair{3.0, -2.0}, std::pair{-4.0, 5.0}}) {
    SCOPED_TRACE(::testing::Message() << a.first << "," << a.second);
    TPlane16 ideal(kPicture);
    sim.vSetSimDistortionParam(false);
    sim.vGenerate(a.first, a.second, &ideal);
    sim.vSetSimDistortionParam(true);
    sim.vGenerate(a.first, a.second, &plane);
    int lit = 0;
    for (int l = 0; l <= 59; ++l)
      for (int c = 0; c <= 79; ++c) {
        const auto e = sim.GetLutEntry(l, c);
        const unsigned short expected = e.bHasSource() ? TGyraBildGenerator::usGetDistPicGrayValue(ideal, e) : 0;
        ASSERT_EQ(plane[l][c], expected) << l << "," << c;
        lit += expected != 0;
      }
    EXPECT_GT(lit, 100);
  }
}

// Every step on, over a series of angles: each picture is compared by its digest with the
// picture the simulator made when it still smoothed, distorted and shaded one box around
// all objects (digests recorded then). The cases put objects apart, touching and
// overlapping, against the edges of a data size smaller than the picture, and shade with
// a picture that varies from pixel to pixel.
TEST_F(DistFixture, SeriesKeepsEveryByteOfThePictures) {
  Rastr::TFloatPicture phi(kPicture), theta(kPicture), shading(kPicture);
  barrelAngles(phi, theta);
  for (int l = 0; l <= 59; ++l)
    for (int c = 0; c <= 79; ++c) shading[l][c] = static_cast<float>(1 + 0.013 * ((l * 7 + c * 3) % 41));
  initModel(phi, theta);
  shading.writeFile((dir / "corr/obj.pf").c_str(), true);
  put(dir / "corr/pc.ini", "[TPictureCorrection]\nShadingFile=obj.pf\n");
  const CRectangle inner(2, 55, 3, 74);
  const struct {
    const char* name;
    bool sphere;
    unsigned repeatX, repeatY;
    double distance;
    bool smooth, distort, shade;
    CRectangle dataSize;
    uint64_t digest;
  } cases[] = {
      {"spheres apart, every step", true, 3, 2, 0.3, true, true, true, kPicture, 0x74fd3077429c61b8ull},
      {"spheres touching", true, 3, 3, 0.0, true, true, true, kPicture, 0xb3cc5f499ef09218ull},
      {"spheres overlapping", true, 4, 3, -0.05, true, true, true, kPicture, 0x1b0db0a4cd62e6a1ull},
      {"spheres against a smaller data size", true, 4, 3, 0.25, true, true, true, inner, 0xec45f4b4b7d5d4c7ull},
      {"spheres without distortion", true, 3, 2, 0.3, true, false, true, kPicture, 0xfa56b34496fb82bfull},
      {"spheres without smoothing", true, 3, 2, 0.3, false, true, true, kPicture, 0x716aa28182f47de5ull},
      {"spheres smoothed only", true, 4, 3, 0.25, true, false, false, inner, 0xffcd57d7913be0dbull},
      {"rectangles apart", false, 3, 2, 0.25, true, true, true, kPicture, 0xa77e49d288f7ce9aull},
      {"rectangles overlapping the edges", false, 4, 4, 0.0, true, true, true, inner, 0x14d81385bb8ab76full},
  };
  const std::pair<double, double> angles[] = {{0, 0}, {3, -2}, {-4, 5}, {7.5, 1}, {-9, -6}, {12, 10}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    if (k.sphere)
      sim.vSetSphereObject(0.12, 0, 0, 0, 3000);
    else
      sim.vSetRectangleObject(k.distance > 0.2 ? 0.15 : 0.25, k.distance > 0.2 ? 0.2 : 0.3, 0, 0, 0, true, true, 2500);
    sim.vSetObjectRepeats(k.repeatX, k.repeatY, k.distance, k.distance);
    sim.vSetSmoothing(k.smooth);
    sim.vSetSimDistortionParam(k.distort);
    sim.vSetShadSimParam(k.shade, false);
    sim.vSetDataSize(k.dataSize);
    uint64_t digest = 1469598103934665603ull;
    int lit = 0;
    for (const auto& a : angles) {
      sim.vGenerate(a.first, a.second, &plane);
      for (int l = 0; l <= 59; ++l)
        for (int c = 0; c <= 79; ++c) {
          digest = (digest ^ plane[l][c]) * 1099511628211ull;
          lit += plane[l][c] != 0;
        }
    }
    EXPECT_GT(lit, 500);
    EXPECT_EQ(digest, k.digest) << std::hex << "0x" << digest;
  }
}

TEST_F(DistFixture, DistortedRectangle) {
  initModel(idealPhi, idealTheta);
  sim.vSetSimDistortionParam(true);
  sim.vGenerate(0, 0, &plane);
  // Sampled every fourth line and column. An entry names the column and line after its
  // source (column 40 is found as 41), so the sampled positions 12..28 x 20..36 qualify.
  const CRectangle d = sim.ToDistortedMinMax(CRectangle(10, 30, 20, 40));
  EXPECT_EQ(d, CRectangle(12, 28, 20, 36));
  // Reaching beyond the data size: unchanged.
  EXPECT_EQ(sim.ToDistortedMinMax(CRectangle(-5, 30, 20, 40)), CRectangle(-5, 30, 20, 40));
  // Inside, but met by no sampled entry: the whole picture.
  EXPECT_EQ(sim.ToDistortedMinMax(CRectangle(10, 10, 21, 21)), kPicture);
}

TEST_F(DistFixture, ShadingWithObjectiveAndFilterPictures) {
  constant(2.0f).writeFile((dir / "corr/obj.pf").c_str(), true);
  constant(1.25f).writeFile((dir / "corr/f1.pf").c_str(), true);
  constant(1.6f).writeFile((dir / "corr/f2.pf").c_str(), true);
  std::string corr = "[TPictureCorrection]\nShadingFile=obj.pf\n";
  for (int i = 0; i < 8; ++i)
    corr += "[TPictureCorrection\\ObjectiveShadingFile" + std::to_string(i) + "]\nFileName=" +
            (i == 2 ? "f2.pf" : "f1.pf") + "\n";
  put(dir / "corr/pc.ini", corr);
  const struct {
    const char* name;
    std::string filters;
    unsigned short expected;  // of 500
    std::string firstFilter;
  } cases[] = {
      {"objective only", "FilterListLength=0\n", 250, ""},
      {"one filter", "FilterListLength=8\nFilter1=1\n", 200, "f1.pf"},
      {"two filters", "FilterListLength=8\nFilter2=1\nFilter5=1\n", 125, "f2.pf"},
      {"filters beyond the list length are ignored", "FilterListLength=1\nFilter3=1\n", 250, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    config("[CurrentSettings/Camera]\n" + k.filters);
    sim.vSetShadSimParam(true, false);
    sim.vSetRectangleObject(0.4, 0.4, 0, 0, 0, true, true, 500);
    sim.vGenerate(0, 0, &plane);
    EXPECT_EQ(plane[30][40], k.expected);
    EXPECT_EQ(plane[0][0], 0);  // 0 stays 0
    bool obj, filt;
    std::string objFile, filtFile;
    sim.vGetShadSimParam(obj, objFile, filt, filtFile);
    EXPECT_TRUE(obj);
    EXPECT_EQ(fs::path(objFile).filename(), "obj.pf");
    EXPECT_EQ(fs::path(filtFile).filename().string(), k.firstFilter);
  }
  // Seven selected filters do not fit the six slots.
  config("[CurrentSettings/Camera]\nFilterListLength=8\nFilter0=1\nFilter1=1\nFilter2=1\nFilter3=1\nFilter4=1\n"
         "Filter5=1\nFilter6=1\n");
  sim.vSetShadSimParam(false, true);
  plane[0][0] = 77;
  EXPECT_EQ(qvtest::errorCode([&] { sim.vGenerate(0, 0, &plane); }), 0x5100000u);
  EXPECT_EQ(plane[0][0], 77);  // raised before the plane was cleared
}

TEST_F(DistFixture, ShadingLeavesPixelsWhoseInverseIsAtLeastOne) {
  Rastr::TFloatPicture s = constant(0.5f);
  s[30][41] = 4.0f;
  s[30][42] = 0.0f;
  s.writeFile((dir / "corr/obj.pf").c_str(), true);
  put(dir / "corr/pc.ini", "[TPictureCorrection]\nShadingFile=obj.pf\n");
  sim.vSetShadSimParam(true, false);
  sim.vSetRectangleObject(0.4, 0.4, 0, 0, 0, true, true, 500);
  sim.vGenerate(0, 0, &plane);
  EXPECT_EQ(plane[30][40], 500);
  EXPECT_EQ(plane[30][41], 125);
  EXPECT_EQ(plane[30][42], 500);
  EXPECT_EQ(sim.rGetInverseShading()[30][42], 1.0f);
}

TEST_F(DistFixture, MissingCorrectionEntriesAreNamed) {
  put(dir / "corr/pc.ini", "[TPictureCorrection]\n");
  sim.vSetShadSimParam(true, false);
  qvtest::expectError([&] { sim.vGenerate(0, 0, &plane); }, 0x3E00000,
                      "Entry \"ShadingFile\" not found in [ObjektivWechsel/L1]");
  constant(2.0f).writeFile((dir / "corr/obj.pf").c_str(), true);
  put(dir / "corr/pc.ini", "[TPictureCorrection]\nShadingFile=obj.pf\n");
  config("[CurrentSettings/Camera]\nFilterListLength=3\nFilter2=1\n");
  qvtest::expectError([&] { sim.vGenerate(0, 0, &plane); }, 0x3E00000,
                      "Entry \"FileName\" not found in [TPictureCorrection\\ObjectiveShadingFile2]");
}

TEST_F(DistFixture, ReadsAndWritesItsConfiguration) {
  initModel(idealPhi, idealTheta);
  put(dir / "ds.ini", "[DataSize]\nTop=2\nBottom=57\nLeft=3\nRight=76\n");
  put(dir / "dark.ini", "[DarkArea]\nLeft=5\nRight=6\n");
  config("[BildGenerator]\nPixelDistance=2e-5\nDeltaMX=1.5\nSensorDistance=0.002\n2x2BinningOn=0\n"
         "ObjectSpecified=1\nCircleRadius=0.25\nRepeatX=3\nRepeatY=2\nDistanceX=0.5\nGreyValue=1234\n"
         "PicSmoothEnabled=1\nSimDistortionEnabled=1\n");
  sim.vReadIni();
  EXPECT_EQ(sim.rGetDataSize(), CRectangle(2, 57, 3, 76));
  EXPECT_EQ(sim.rGetDarkArea(), CRectangle(0, -1, 5, 6));  // top and bottom kept from the fixture
  EXPECT_DOUBLE_EQ(sim.dGetCameraRadius(), 3);
  EXPECT_NEAR(sim.dGetCentreColumn(), 40, 0.05);
  EXPECT_NEAR(sim.dGetCentreLine(), 30, 0.05);
  EXPECT_DOUBLE_EQ(sim.dGetPixelDistance(), 2e-5);
  EXPECT_FALSE(sim.bGetBinning());
  EXPECT_EQ(sim.ucGetObjectKind(), 1);
  EXPECT_EQ(sim.uGetGreyValue(), 1234u);
  EXPECT_TRUE(sim.bGetSmoothing());
  EXPECT_TRUE(sim.bIsReinitPending());
  sim.vWriteIni();
  QVMemIniFile written((dir / "Raysmith.ini").string());
  EXPECT_EQ(written.sReadString("BildGenerator", "RepeatX", ""), "3");
  EXPECT_EQ(written.sReadString("BildGenerator", "GreyValue", ""), "1234");
  EXPECT_EQ(written.sReadString("BildGenerator", "SimDistortionEnabled", ""), "1");
  EXPECT_NEAR(written.dReadFloat("BildGenerator", "DeltaMX", 0), 1.5, 1e-6);
  // Missing data-size file entries: −1 on every side, nothing is drawn.
  put(dir / "ds.ini", "[DataSize]\n");
  sim.vReadIni();
  EXPECT_EQ(sim.rGetDataSize(), CRectangle(-1, -1, -1, -1));
  bool on;
  std::string phi, theta, omega;
  sim.vGetSimDistortionParam(on, phi, theta, omega);
  EXPECT_TRUE(on);
  EXPECT_EQ(phi, getGyraGlobalConfig().srGetBasePathA() + "phi.pf");
  EXPECT_EQ(omega, getGyraGlobalConfig().srGetBasePathA() + "omega.pf");
}

TEST_F(DistFixture, SettingsTheSimulatorCannotDrawAreRefusedNamingTheKey) {
  initModel(idealPhi, idealTheta);
  put(dir / "ds.ini", "[DataSize]\nTop=0\nBottom=59\nLeft=0\nRight=79\n");
  put(dir / "dark.ini", "[DarkArea]\n");
  const std::string good = "[BildGenerator]\nObjectSpecified=1\nCircleRadius=0.25\nGreyValue=1234\n";
  config(good);
  sim.vReadIni();
  ASSERT_EQ(sim.uGetGreyValue(), 1234u);
  const std::string drawn = " liegt außerhalb dessen, was der Simulator zeichnen kann ";
  const struct {
    const char* settings;
    std::string text;
  } cases[] = {
      {"GreyValue=70000\n", "[BildGenerator] GreyValue = 70000" + drawn + "(0 bis 65535)"},
      {"GreyValue=-1\n", "[BildGenerator] GreyValue = -1" + drawn + "(0 bis 65535)"},
      {"ObjectSpecified=7\n", "[BildGenerator] ObjectSpecified = 7" + drawn + "(0 bis 1)"},
      {"RepeatX=0\n", "[BildGenerator] RepeatX = 0" + drawn + "(1 bis 1000)"},
      {"RepeatY=-3\n", "[BildGenerator] RepeatY = -3" + drawn + "(1 bis 1000)"},
      {"PixelDistance=0\n", "[BildGenerator] PixelDistance = 0" + drawn + "(größer als 0)"},
      {"SensorDistance=-0.01\n", "[BildGenerator] SensorDistance = -0.01" + drawn + "(größer als 0)"},
      {"CircleRadius=0\n", "[BildGenerator] CircleRadius = 0" + drawn + "(größer als 0)"},
      {"ObjectSpecified=0\nRectWidth=0\n", "[BildGenerator] RectWidth = 0" + drawn + "(größer als 0)"},
      {"ObjectX=nan\n", "[BildGenerator] ObjectX = nan" + drawn + "(eine endliche Zahl)"},
      {"DistanceY=inf\n", "[BildGenerator] DistanceY = inf" + drawn + "(eine endliche Zahl)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.settings);
    // The first occurrence of a key wins: the bad value stands ahead of the good ones.
    config("[BildGenerator]\n" + std::string(k.settings) + good.substr(good.find('\n') + 1));
    qvtest::expectError([&] { sim.vReadIni(); }, 0x5100000, k.text);
    EXPECT_EQ(sim.uGetGreyValue(), 1234u);  // nothing was taken
    EXPECT_EQ(sim.ucGetObjectKind(), 1);
  }
  // The objective's camera radius: a camera at the centre or at no distance sees nothing.
  for (const char* radius : {"0", "-3", "nan"}) {
    SCOPED_TRACE(radius);
    config("[BildGenerator]\nObjectSpecified=0\nRectWidth=0.5\nRectLength=0.5\nGreyValue=99\n", radius);
    qvtest::expectError([&] { sim.vReadIni(); }, 0x5100000,
                        std::string("[ObjektivWechsel/L1] KameraRadius = ") + radius + drawn + "(größer als 0)");
    EXPECT_EQ(sim.uGetGreyValue(), 1234u);
    EXPECT_EQ(sim.ucGetObjectKind(), 1);
  }
  // A file the objective names that is not there is named, with its entry.
  fs::remove(dir / "dark.ini");
  config(good);
  qvtest::expectError([&] { sim.vReadIni(); }, 0xE3137054,
                      "Datei \"" + getGyraGlobalConfig().srGetBasePathA() + "dark.ini\" nicht gefunden");
}

// Answers the dialogs from a script and remembers what they asked.
class ScriptedDialogs : public TSimFileDialogs {
 public:
  std::vector<TRequest> asked;
  std::vector<std::string> answers;  // "" cancels
  bool bOpen(const TRequest& r, std::string& path) override { return answer(r, path); }
  bool bSave(const TRequest& r, std::string& path) override { return answer(r, path); }

 private:
  bool answer(const TRequest& r, std::string& path) {
    asked.push_back(r);
    EXPECT_LT(asked.size() - 1, answers.size()) << "unexpected dialog " << r.title;
    if (asked.size() > answers.size()) return false;
    path = answers[asked.size() - 1];
    return !path.empty();
  }
};

TEST_F(DistFixture, SavingTheIdealPicturesStopsAtTheFirstCancel) {
  Rastr::TFloatPicture phi, theta, omega;
  sim.vCalcPhiThetaOmegaPict(phi, theta, &omega);
  const struct {
    const char* name;
    std::vector<std::string> answers;
    std::vector<const char*> written;
  } cases[] = {
      {"first cancelled", {""}, {}},
      {"second cancelled", {"p.tix", ""}, {"p.tix"}},
      {"all three", {"p.tix", "t.tix", "o.tix"}, {"p.tix", "t.tix", "o.tix"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const fs::path out = dir / k.name;
    fs::create_directories(out);
    ScriptedDialogs d;
    for (const auto& a : k.answers) d.answers.push_back(a.empty() ? a : (out / a).string());
    sim.vSavePhiThetaOmegaPict(d, phi, theta, omega);
    ASSERT_EQ(d.asked.size(), k.answers.size());
    const char* titles[] = {"Phi speichern", "Theta speichern", "Omega speichern"};
    const char* names[] = {"PhiSimulation.tix", "ThetaSimulation.tix", "OmegaSimulation.tix"};
    for (size_t i = 0; i < d.asked.size(); ++i) {
      EXPECT_EQ(d.asked[i].title, titles[i]);
      EXPECT_EQ(d.asked[i].fileName, names[i]);
      EXPECT_EQ(d.asked[i].defaultExt, "tix");
    }
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(out)) (void)e, ++files;
    EXPECT_EQ(files, k.written.size());
    for (const char* w : k.written) EXPECT_TRUE(fs::exists(out / w)) << w;
  }
  Rastr::TFloatPicture back;
  back.readFile((dir / "all three" / "t.tix").c_str(), true);
  EXPECT_EQ(back[29][40], theta[29][40]);
}

TEST_F(DistFixture, OpenDialogForShadingPictures) {
  const struct {
    TGyraBildGenerator::ESHADINGSIMTYPE type;
    const char* title;
    const char* proposed;
  } cases[] = {{TGyraBildGenerator::eObjectiveShading, "Objektivshading-Simulationsbild laden",
                "ObjectiveShadingFile_const.tix"},
               {TGyraBildGenerator::eFilterShading, "Filtershading-Simulationsbild laden",
                "FilterShadingFile_const.tix"}};
  for (const auto& k : cases) {
    ScriptedDialogs d;
    d.answers = {"/x/chosen.tix"};
    std::string chosen;
    EXPECT_TRUE(sim.bOpenShadSimPict(k.type, d, &chosen));
    EXPECT_EQ(chosen, "/x/chosen.tix");
    ASSERT_EQ(d.asked.size(), 1u);
    EXPECT_EQ(d.asked[0].title, k.title);
    EXPECT_EQ(d.asked[0].fileName, k.proposed);
    EXPECT_EQ(d.asked[0].filter, "Gleitkomma-Tif-Format (*.tix)|*.TIX|Alle Dateien (*.*)|*.*");
    ScriptedDialogs cancel;
    cancel.answers = {""};
    EXPECT_FALSE(sim.bOpenShadSimPict(k.type, cancel));
  }
}

}  // namespace

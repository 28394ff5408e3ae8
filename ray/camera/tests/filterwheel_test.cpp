#include "CameraFixture.h"
#include "TCoreUserInterface.h"
#include "TextCodec.h"

using namespace camtest;

namespace {

// A filter-wheel camera with three positions: 0 is the reference, 1 maps through the
// identity, 2 sees the image 3 columns further right.
class FilterWheel : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    put("camera.ini", "[TCameraConnector]\nConnectorClass=Conn\n[TCamera]\nCameraClass=Cam\n"
                      "[Cam]\nUseFilterWheel=1\n[Conn]\nUseFilterWheel=1\n");
    put("corr/color.ini",
        "[ColorDistorsion]\nRefPosition=0\nPSNumber=3\n"
        "[ColorDistorsion\\Position2]\ncube_X_Offs=3\ninv_cube_X_Offs=-3\n");
    wheelConfig("[CurrentSettings/Camera]\nWheelFilterSelectedIdx=1\n");
  }
  // Circle runs: positions 0 and 1 at the same angles; position 2 where the
  // reference run's centre appears 3 columns further right.
  void wheelConfig(const std::string& extra) {
    const double x0 = 25 + kF * std::tan(2 / kDeg), y0 = 20 + kF * std::tan(1 / kDeg);
    std::string runs;
    for (int i = 0; i < 3; ++i) {
      const double x = i == 2 ? x0 + 3 : x0;
      runs += "[ObjektivWechsel/L1/Position" + std::to_string(i) + "]\nOffsetPhi=" +
              qv::formatDouble(phiAt(x, y0, 0)) + "\nOffsetTheta=" + qv::formatDouble(thetaAt(x, y0, 0) - 90) + "\n";
    }
    config(lensText() + runs + extra);
  }
  TFloatPicture own(bool theta) const { return picture(0, theta); }
};

TEST_F(FilterWheel, IdentityPositionGivesTheOwnPicturesInsideTheDataArea) {
  m.vInit(nullptr);
  EXPECT_TRUE(m.bIsFilterWheelUsed());
  EXPECT_EQ(m.uiGetFilterWheelPosition(), 1u);
  m.vCalc();
  const TFloatPicture ph = own(false);
  auto p = m.rGetPictPhi();
  const CRectangle a = m.rcGetDataSize();
  for (int r = a.top; r <= a.bottom; ++r)
    for (int c = a.left; c <= a.right; ++c) {
      // The mapping treats Right and Bottom as outside: they come from the border filling.
      const int sr = r == a.bottom ? r - 1 : r, sc = c == a.right ? c - 1 : c;
      ASSERT_EQ((*p)[r][c], ph[sr][sc]) << r << "," << c;
    }
  EXPECT_EQ((*p)[0][5], 0.0f);  // outside the data area nothing is made
  double x = 0, y = 0, xr = 0, yr = 0;
  m.vGetPixelOffset(x, y);
  m.vGetPixelOffset(0, xr, yr);
  EXPECT_NEAR(x, 25 + kF * std::tan(5 / kDeg), 2e-3);
  EXPECT_NEAR(x, xr, 1e-4);
  EXPECT_NEAR(y, yr, 1e-4);
}

TEST_F(FilterWheel, ShiftedPositionMovesPicturesAndOffsets) {
  m.vInit(nullptr);
  m.vCalc();
  double x0 = 0, y0 = 0;
  m.vGetPixelOffset(x0, y0);
  m.vSetFilterWheelPosition(2);
  EXPECT_EQ(m.uiGetFilterWheelPosition(), 2u);
  const TFloatPicture ph = own(false), th = own(true);
  auto p = m.GetPictures();
  const CRectangle a = p.rcDataSize;
  for (int r = a.top; r < a.bottom; ++r) {
    for (int c = a.left + 3; c <= a.right; ++c) {
      ASSERT_NEAR((*p.pPhi)[r][c], ph[r][c - 3], 1e-4) << r << "," << c;
      ASSERT_NEAR((*p.pTheta)[r][c], th[r][c - 3], 1e-4) << r << "," << c;
    }
    // Three columns without a mapped source take the nearest valid column of their line.
    for (int c = a.left; c < a.left + 3; ++c) ASSERT_EQ((*p.pPhi)[r][c], (*p.pPhi)[r][a.left + 3]);
  }
  double x = 0, y = 0;
  m.vGetPixelOffset(x, y);
  EXPECT_NEAR(x, x0 + 3, 1e-3);
  EXPECT_NEAR(y, y0, 1e-3);
  m.vGetPixelOffset(2, x, y);
  EXPECT_NEAR(x, x0 + 3, 1e-3);

  // The angles a reference pixel sees lie 3 columns further right for this filter.
  double bx = 0, by = 0;
  m.vAngle2Pixel(phiAt(10.3, 12.6, 0), thetaAt(10.3, 12.6, 0) - 90, bx, by);
  EXPECT_NEAR(bx, 13.3, 1e-2);
  EXPECT_NEAR(by, 12.6, 1e-2);
}

TEST_F(FilterWheel, PositionOperations) {
  m.vInit(nullptr);
  m.vCalc();
  std::string text;
  EXPECT_EQ(errorOf([&] { m.vSetFilterWheelPosition(3); }, &text), 0x7500000u);
  EXPECT_EQ(text, "Filterindex (3) größer als Filteranzahl (3)");
  double x = 0, y = 0;
  EXPECT_EQ(errorOf([&] { m.vGetPixelOffset(5, x, y); }, &text), 0x7500000u);
  EXPECT_EQ(text, "Filterindex (5) größer als Filteranzahl (3)");
  EXPECT_EQ(errorOf([&] { m.vSetFilterWheelPosition(0xFFFFFFFFu); }), 0x7500000u);

  // The position already set: nothing at all happens.
  auto before = m.rGetPictPhi();
  m.vSetFilterWheelPosition(1);
  EXPECT_EQ(m.rGetPictPhi().get(), before.get());

  // The reference position uses the own pictures and the uncorrected pixel offset.
  m.vSetFilterWheelPosition(0);
  const TFloatPicture ph = own(false);
  auto p = m.rGetPictPhi();
  for (int r = 0; r < kLines; ++r)
    for (int c = 0; c < kCols; ++c) ASSERT_EQ((*p)[r][c], ph[r][c]);
  m.vGetPixelOffset(x, y);
  EXPECT_NEAR(x, 25 + kF * std::tan(5 / kDeg), 2e-3);
  // The position is not written to the configuration.
  EXPECT_EQ(getGyraGlobalConfig().lCommonReadLong("CurrentSettings/Camera", "WheelFilterSelectedIdx", -1), 1);
}

TEST_F(FilterWheel, MissingSelectionStartsAtZeroAndIsRecorded) {
  wheelConfig("");
  m.vInit(nullptr);
  m.vCalc();
  EXPECT_EQ(m.uiGetFilterWheelPosition(), 0u);
  std::ifstream in(dir / "Raysmith.ini", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("[CurrentSettings/Camera]\nWheelFilterSelectedIdx=0\n"), std::string::npos) << text;  // LF kept
}

TEST_F(FilterWheel, BadColourFilesAreRefused) {
  const std::string colorPath = (dir / "corr/color.ini").string();
  struct Case {
    const char* name;
    std::function<void()> prepare;
    uint32_t code;
    std::string text;
  } cases[] = {
      {"missing", [&] { fs::remove(colorPath); }, 0xE3137054, colorPath},
      {"no positions", [&] { put("corr/color.ini", "[ColorDistorsion]\nRefPosition=0\n"); }, 0x7500000,
       "Filteranzahl [ColorDistorsion]:PSNumber (0) ungültig in '" + colorPath + "'"},
      {"absurd count", [&] { put("corr/color.ini", "[ColorDistorsion]\nPSNumber=2000000000\n"); }, 0x7500000, ""},
      {"reference outside", [&] { put("corr/color.ini", "[ColorDistorsion]\nRefPosition=3\nPSNumber=3\n"); },
       0x7500000, ""},
      {"negative reference", [&] { put("corr/color.ini", "[ColorDistorsion]\nRefPosition=-1\nPSNumber=3\n"); },
       0x7500000, ""},
      {"selection outside", [&] { wheelConfig("[CurrentSettings/Camera]\nWheelFilterSelectedIdx=3\n"); }, 0x7500000,
       "Filterindex (3) größer als Filteranzahl (3)"},
      {"negative selection", [&] { wheelConfig("[CurrentSettings/Camera]\nWheelFilterSelectedIdx=-2\n"); },
       0x7500000, "Filterindex (-2) ungültig"},
  };
  for (auto& k : cases) {
    SetUp();
    k.prepare();
    std::string text;
    EXPECT_EQ(errorOf([&] { m.vInit(nullptr); }, &text), k.code) << k.name;
    if (!k.text.empty()) {
      EXPECT_EQ(text, k.text) << k.name;
    }
  }
}

TEST_F(FilterWheel, ZeroThetaPictureIsAnEmptyDistortionPicture) {
  TFloatPicture zero(kLines, kCols, 0, 0, kCols);
  zero.writeFile((dir / "theta.pf").c_str(), true);
  m.vInit(nullptr);
  std::string text;
  EXPECT_EQ(errorOf([&] { m.vCalc(); }, &text), 0x5100000u);
  EXPECT_EQ(text, "Leeres Verzeichnungsbild");
  EXPECT_EQ(errorOf([&] { m.bIsInitFromQVR(); }), 0x7000000u);  // not calculated
}

TEST_F(FilterWheel, HeaderOfAFilterWheelCameraOnlyFillsBorders) {
  Gyra::TGyraFileHeader h;
  fillHeader(h, 0);
  h.vWriteString("Kamera", "Filterradfilter", "Rot");
  // Columns 0 and 1 and line 38 invalid (theta exactly 0).
  TFloatPicture& th = h.rGetThetaPicture();
  for (int r = 0; r < kLines; ++r) th[r][0] = th[r][1] = 0;
  for (int c = 0; c < kCols; ++c) th[38][c] = 0;
  fs::remove(dir / "corr/color.ini");  // never read for a header
  m.vInit(&h);
  EXPECT_TRUE(m.bIsFilterWheelUsed());
  m.vCalc();
  auto p = m.GetPictures();
  EXPECT_EQ((*p.pTheta)[5][0], (*p.pTheta)[5][2]);
  EXPECT_EQ((*p.pPhi)[5][1], (*p.pPhi)[5][2]);
  EXPECT_EQ((*p.pTheta)[38][7], (*p.pTheta)[37][7]);
  EXPECT_EQ(th[5][0], 0.0f);  // the header's own picture is left alone
  std::string text;
  EXPECT_EQ(errorOf([&] { m.vSetFilterWheelPosition(0); }, &text), 0x7000000u);
  EXPECT_EQ(text, "vSetFilterWheelPosition(): Keine Filterradkamera");
  EXPECT_EQ(errorOf([&] { m.uiGetFilterWheelPosition(); }, &text), 0x7000000u);
  EXPECT_EQ(text, "uiGetFilterWheelPosition(): Keine Filterradkamera");
}

struct Dialogs : Gyra::TCoreUserInterface {
  std::string openPath, savePath;
  std::vector<Gyra::TFileDialogRequest> asked;
  bool bAskOpenFile(const Gyra::TFileDialogRequest& r, std::string& p) override {
    asked.push_back(r);
    p = openPath;
    return true;
  }
  bool bAskSaveFile(const Gyra::TFileDialogRequest& r, std::string& p) override {
    asked.push_back(r);
    p = savePath;
    return true;
  }
};

TEST_F(FilterWheel, ColourDispersionCheckMapsALivePicture) {
  m.vInit(nullptr);
  m.vCalc();
  m.vSetFilterWheelPosition(2);
  const auto before = m.rGetPictOmega();
  const float kept = (*before)[10][10];
  // Without a window layer the check does nothing.
  m._vCheckColorDispersionCorrection();
  EXPECT_EQ(m.rGetPictOmega().get(), before.get());

  Rastr::TGreyPicture16 live;
  live.alloc(kLines, kCols, 0, 0, kCols);
  for (int r = 0; r < kLines; ++r)
    for (int c = 0; c < kCols; ++c) live[r][c] = static_cast<unsigned short>(100 * c + r);
  live.writeFile((dir / "live.pus").c_str(), true);
  Dialogs ui;
  ui.openPath = (dir / "live.pus").string();
  ui.savePath = (dir / "out.tix").string();
  {
    Gyra::TCoreUserInterfaceGuard guard(&ui);
    m._vCheckColorDispersionCorrection();
  }

  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_EQ(ui.asked[0].sFileName, "LiveFilter2.pus");
  EXPECT_EQ(ui.asked[0].sTitle, "Öffnen");
  EXPECT_EQ(ui.asked[1].sFileName, "TransformFilter2.tix");
  EXPECT_TRUE(ui.asked[1].bOverwritePrompt);
  auto o = m.rGetPictOmega();
  EXPECT_NEAR((*o)[10][10], 100 * 13 + 10, 0.5);  // forward mapping: 3 columns to the right
  EXPECT_EQ((*o)[10][46], (*before)[10][46]);     // maps outside: left as it was
  EXPECT_EQ((*before)[10][10], kept);             // the handed-out picture is unchanged
  TFloatPicture saved;
  saved.readFile(ui.savePath.c_str(), true);
  EXPECT_EQ(saved[10][10], (*o)[10][10]);
}

TEST_F(FilterWheel, ReportShowsTheSelfCheck) {
  wheelConfig("[CurrentSettings/Camera]\nWheelFilterSelectedIdx=2\n[ReportFile]\nDistPictManagerDebugLevel=1\nDistPictManagerFlush=1\n");
  m.vInit(nullptr);
  m.vCalc();
  std::ifstream in(dir / "DistPictManager.log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("  Referenzfilterindex: 0"), std::string::npos);
  EXPECT_NE(log.find("   Farbversatzkorrektur durch _bXYDistort(): Ref.filter -> Filter 2:"), std::string::npos);
  EXPECT_NE(log.find("  dXOffsCorr="), std::string::npos);
  EXPECT_NE(log.find("  Differenz zu Kreisfahrtposition Filter 2:"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "DistPictManag_PhiDist_F2.tix")) << log;
}

}  // namespace

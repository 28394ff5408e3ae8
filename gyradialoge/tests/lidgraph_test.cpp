// The polar LID graph page: drawing, plane lists, settings, picture, printing and data.
#include <filesystem>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QGroupBox>
#include <QImage>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>

#include "FormCheck.h"
#include "LidPageFixture.h"
#include "LidViewRules.h"
#include "QvTestSupport.h"
#include "TLichtstaerkeGrafikForm.h"

namespace {

using lidtest::LidPageTest;

double lambert(double, double g) { return g <= 90 ? 300 * std::cos(g * M_PI / 180) : 0.0; }

// True when a pixel within r px of (x, y) is near the colour.
bool bColourNear(const QImage& img, int x, int y, QColor want, int r = 2) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      if (!img.valid(x + dx, y + dy)) continue;
      const QColor c = img.pixelColor(x + dx, y + dy);
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 60)
        return true;
    }
  return false;
}

class LidGraphTest : public LidPageTest {
 protected:
  // The page with a picture area of 400 x 600 beside the right panel.
  std::unique_ptr<TLichtstaerkeGrafikForm> makePage(Gyra::TLvkData* lvk) {
    auto f = std::make_unique<TLichtstaerkeGrafikForm>(nullptr, lvk);
    f->resize(400 + rightPanel(*f), 600);
    f->show();
    return f;
  }
  static int rightPanel(const TLichtstaerkeGrafikForm& f) { return f.PanelRight->sizeHint().width(); }
  std::vector<std::string> choice(const TLichtstaerkeGrafikForm& f) {
    std::vector<std::string> v;
    for (QComboBox* cb : f.Lists) v.push_back(cb->currentText().toStdString());
    return v;
  }
};

TEST_F(LidGraphTest, LambertianPlanesDrawACircleThroughTheCentre) {
  const auto lid = lidtest::makeLid(15, 5, lambert);
  auto f = makePage(lid.get());
  f->vSetLuminousFlux(1000, 1000);
  ASSERT_EQ(f->Image1->width(), 400);
  const gyra::TPolarGeometry& g = f->rGetGeometry();
  ASSERT_EQ(g.S, 325);
  f->btResetClick();
  f->cbRed->setCurrentIndex(1);  // plane 0 with 180: the list change repaints
  EXPECT_EQ(f->cbRed->currentText().toStdString(), "0,0 - 180,0");
  const QImage& img = f->rGetPicture();
  EXPECT_EQ(img.size(), QSize(400, 325));
  EXPECT_EQ(img.format(), QImage::Format_RGB32);
  const QColor red(255, 0, 0);
  EXPECT_TRUE(bColourNear(img, g.cx + g.rx / 2, g.cy + g.ry / 2, red));
  EXPECT_TRUE(bColourNear(img, g.cx - g.rx / 2, g.cy + g.ry / 2, red));
  EXPECT_TRUE(bColourNear(img, g.cx, g.cy + g.ry, red));
  EXPECT_FALSE(bColourNear(img, g.cx, g.cy - g.ry / 2, red));
  // Frame and background.
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::white));
  EXPECT_TRUE(bColourNear(img, g.left, g.top + 30, QColor(128, 128, 128), 0));
  img.save(QString::fromStdString(vcl::sScreenshotFile("lid_lambert_circle.png")));

  // LID flux 0 with a positive lamp flux: frame and labels, no curves, no division by zero.
  f->vSetLuminousFlux(1000, 0);
  EXPECT_EQ(gyra::dScaleMaximum(f->rGetNorm(), gyra::calcMaxima(*lid, f->rGetNorm())), 0.0);
  EXPECT_FALSE(bColourNear(f->rGetPicture(), g.cx, g.cy + g.ry, red));
  EXPECT_TRUE(bColourNear(f->rGetPicture(), g.left, g.top + 30, QColor(128, 128, 128), 0));
}

// A LID of C planes on a step over a range of its own (not the full circle), Lambertian.
std::unique_ptr<Gyra::TLvkData> partLid(int planes, double cStep) {
  auto lid = std::make_unique<Gyra::TLvkData>();
  lid->vInitWinkelCEbenen(planes, cStep);
  lid->vInitAnzahlLichtstaerken(37, 5);
  for (int c = 0; c < lid->iGetMc(); ++c)
    for (int g = 0; g < lid->iGetNg(); ++g) lid->vSetLichtstaerke(c, g, lambert(0, lid->rGetGammaAngles()[g]));
  lid->_vCalcIMaxPosition();
  lid->vSetLichtstrom(1000);
  return lid;
}

// A rotationally symmetric LID (one C plane) shows its plane, drawn on both sides as the one
// plane stands for all; a quarter LID (C 0 to 90) shows four planes spread over its range.
// "Standard" chooses the same.
TEST_F(LidGraphTest, SymmetricAndQuarterLidsShowTheirPlanes) {
  const QColor black(0, 0, 0), navy(0, 0, 128);
  struct {
    const char* name;
    int planes;
    double step;
    std::vector<std::string> standard;
  } cases[] = {{"symmetric", 1, 360, {"0,0", "Keine", "Keine", "Keine", "Keine", "Keine"}},
               {"quarter", 10, 10, {"0,0", "30,0", "60,0", "90,0", "Keine", "Keine"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lid = readQvl(*partLid(c.planes, c.step), std::string(c.name) + ".qvl");
    ASSERT_EQ(lid->iGetMc(), c.planes);
    auto f = makePage(lid.get());
    f->vSetLuminousFlux(1000, 1000);
    EXPECT_EQ(choice(*f), c.standard);
    f->btResetClick();
    f->btDefaultClick();
    EXPECT_EQ(choice(*f), c.standard);
    const QImage& img = f->rGetPicture();
    const gyra::TPolarGeometry& g = f->rGetGeometry();
    // Gamma 45° at half the radius, in the colour of the last plane drawn (all planes are
    // alike): on the right, and for the symmetric LID on the left too.
    const QColor last = c.planes == 1 ? black : navy;
    EXPECT_TRUE(bColourNear(img, g.cx + g.rx / 2, g.cy + g.ry / 2, last));
    EXPECT_EQ(bColourNear(img, g.cx - g.rx / 2, g.cy + g.ry / 2, last), c.planes == 1);
    img.save(QString::fromStdString(vcl::sScreenshotFile(std::string("lid_graph_") + c.name + ".png")));
  }
}

TEST_F(LidGraphTest, ARealQvlDrawnForPeopleToLookAt) {
  const auto lid = readQvl(*lidtest::makeLid(15, 5, [](double c, double g) {
    return 200 * std::pow(std::sin(g * M_PI / 180), 2) * (1 + 0.5 * std::cos(c * M_PI / 180)) + 20;
  }), "graph.qvl");
  auto f = makePage(lid.get());
  f->vSetFileInfo("/data/measurements/graph.qvl", 46000.5);
  f->vSetLuminousFlux(1500, 1000);
  f->vSetNormCdKLm(false);
  const std::vector<std::string> standard{"0,0 - 180,0", "45,0 - 225,0", "90,0 - 270,0", "135,0 - 315,0", "Keine",
                                          "Keine"};
  EXPECT_EQ(choice(*f), standard);
  const QImage& img = f->rGetPicture();
  EXPECT_TRUE(img.save(QString::fromStdString(vcl::sScreenshotFile("lid_polar_graph.png"))));
  EXPECT_TRUE(std::filesystem::exists(vcl::sScreenshotFile("lid_polar_graph.png")));
  // Legend lines right of the diagram in the first panel colours.
  for (QColor c : {QColor(0, 0, 0), QColor(255, 0, 0), QColor(0, 128, 0), QColor(0, 0, 128)}) {
    bool found = false;
    for (int y = 50; y < 325 && !found; ++y) found = bColourNear(img, 325 - 10 + 3, y, c, 0);
    EXPECT_TRUE(found) << c.name().toStdString();
  }
  // No angle label runs into another, nor a ring value into another, however small the picture.
  for (QSize size : {QSize(400 + rightPanel(*f), 600), QSize(260 + rightPanel(*f), 300)}) {
    f->resize(size);
    f->FormPaint();
    EXPECT_GE(f->rGetAngleLabelBoxes().size(), 3u);
    EXPECT_GE(f->rGetRingLabelBoxes().size(), 3u);
    std::vector<QRect> boxes = f->rGetAngleLabelBoxes();
    boxes.insert(boxes.end(), f->rGetRingLabelBoxes().begin(), f->rGetRingLabelBoxes().end());
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j)
        EXPECT_FALSE(boxes[i].intersects(boxes[j])) << size.width() << " " << i << " " << j;
  }
}

TEST_F(LidGraphTest, PlanesAndColoursComeBackAfterReopening) {
  const auto lid = lidtest::makeLid(30, 5, lambert);
  {
    auto f = makePage(lid.get());
    f->vReadSettings();
    f->vSetLuminousFlux(1000, 1000);
    f->cbBlack->setCurrentIndex(2);  // 30.0 - 210.0
    f->cbRed->setCurrentIndex(0);
    f->cbYellow->setCurrentIndex(5);
    vcl::TScriptedAnswers answers;
    answers.expectColor(0x00336699);
    f->paGreen->click();
    EXPECT_EQ(f->uGetPanelColor(2), 0x00336699u);
    f->vWriteSettings();
    EXPECT_EQ(getGyraGlobalConfig().lCommonReadLong("LichtstaerkeGrafikForm", "Panel2Color", 0), 0x00336699);
    EXPECT_EQ(getGyraGlobalConfig().CommonReadString("LichtstaerkeGrafikForm", "Panel1Text", ""), "Keine");
    // The list shows the screen's sign; the settings keep the point, whatever the screen.
    EXPECT_EQ(f->cbBlack->currentText().toStdString(), "30,0 - 210,0");
    EXPECT_EQ(getGyraGlobalConfig().CommonReadString("LichtstaerkeGrafikForm", "Panel0Text", ""), "30.0 - 210.0");
  }
  auto again = makePage(lid.get());
  again->vReadSettings();
  again->vSetLuminousFlux(1000, 1000);
  EXPECT_EQ(again->uGetPanelColor(2), 0x00336699u);
  EXPECT_EQ(again->cbBlack->currentText().toStdString(), "30,0 - 210,0");
  EXPECT_EQ(again->cbRed->currentIndex(), 0);
  EXPECT_EQ(again->cbYellow->currentIndex(), 5);
  // A new flux keeps each list's choice by its text.
  again->cbGreen->setCurrentIndex(3);
  again->vSetLuminousFlux(2000, 1000);
  EXPECT_EQ(again->cbGreen->currentText().toStdString(), "60,0 - 240,0");
  // "Alle aus", then a refill: nothing to keep, the standard choice (12 planes: t = 6).
  again->btReset->click();
  for (QComboBox* cb : again->Lists) EXPECT_EQ(cb->currentText().toStdString(), "Keine");
  again->vSetLuminousFlux(1000, 1000);
  EXPECT_EQ(choice(*again), (std::vector<std::string>{"0,0 - 180,0", "30,0 - 210,0", "60,0 - 240,0",
                                                      "90,0 - 270,0", "Keine", "Keine"}));
}

TEST_F(LidGraphTest, SettingsNamingAMissingPlaneGiveTheStandardChoice) {
  TGyra530Config& c = getGyraGlobalConfig();
  c.CommonWriteLong("LichtstaerkeGrafikForm", "Panel2Index", 3);
  c.CommonWriteString("LichtstaerkeGrafikForm", "Panel2Text", "45.0");
  const auto lid = lidtest::makeLid(60, 5, lambert);  // 6 planes: 0 - 180, 60 - 240, 120 - 300, ...
  auto f = makePage(lid.get());
  f->vReadSettings();
  f->vSetLuminousFlux(1000, 1000);
  EXPECT_EQ(choice(*f), (std::vector<std::string>{"0,0 - 180,0", "60,0 - 240,0", "120,0 - 300,0", "Keine", "Keine",
                                                  "Keine"}));
  f->btReset->click();
  f->btDefault->click();
  EXPECT_EQ(f->cbNavy->currentIndex(), 0);
  EXPECT_EQ(f->cbGreen->currentIndex(), 3);
}

TEST_F(LidGraphTest, SavesPictureAndDataPrintsToPdf) {
  const auto lid = lidtest::makeLid(15, 5, lambert);
  auto f = makePage(lid.get());
  f->vSetLuminousFlux(1000, 1000);
  const std::string bmp = path("graph.bmp"), txt = path("graph.txt"), pdf = path("graph.pdf");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(bmp).expectSaveFile(txt);
    f->miSaveGrafic->trigger();
    f->MDataSaveAs->trigger();
  }
  QImage back(QString::fromStdString(bmp), "BMP");
  EXPECT_EQ(back.size(), f->rGetPicture().size());
  EXPECT_EQ(lidtest::readBytes(bmp).substr(0, 2), "BM");
  EXPECT_EQ(lidtest::readBytes(txt), gyra::sLidDataFile(*lid, f->rGetNorm()));
  f->miGrafic2Clpbrd->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), f->rGetPicture().size());

  f->rGetPrinter().setOutputFormat(QPrinter::PdfFormat);
  f->rGetPrinter().setOutputFileName(QString::fromStdString(pdf));
  const QPalette before = f->PanelRight->palette();
  f->btPrint->click();
  EXPECT_GT(std::filesystem::file_size(pdf), 100u);
  EXPECT_EQ(lidtest::readBytes(pdf).substr(0, 4), "%PDF");
  for (QWidget* w : {static_cast<QWidget*>(f->btPrint), static_cast<QWidget*>(f->btPrinter),
                     static_cast<QWidget*>(f->btReset), static_cast<QWidget*>(f->btDefault),
                     static_cast<QWidget*>(f->gbPrint)})
    EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
  EXPECT_EQ(f->PanelRight->palette().color(QPalette::Window), before.color(QPalette::Window));
}

TEST_F(LidGraphTest, PrintingWithoutAPrinterSaysSo) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  const auto lid = lidtest::makeLid(15, 5, lambert);
  auto f = makePage(lid.get());
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Drucker").expectMessage("Drucker");
  f->btPrint->click();
  f->btPrinter->click();
  EXPECT_FALSE(f->btPrint->isHidden());
}

TEST_F(LidGraphTest, IlluminanceWithoutRadiusIsRefused) {
  const auto lid = lidtest::makeLid(15, 5, lambert);
  auto f = makePage(lid.get());
  qvtest::expectError([&] { f->vSetNormIlluminance(true); }, 0x5100000u,
                      "Normierung auf Beleuchtungsstärke mit ungültigem Photometerradius!");
  EXPECT_FALSE(f->rGetNorm().bNormIlluminance);
}

// The page at a small picture area, in both languages: plane lists, their colour buttons and
// the right panel's buttons show their whole texts ("135.0 - 315.0" in its list).
TEST_F(LidGraphTest, GalleryEveryTextFitsInBothLanguages) {
  const auto lid = readQvl(*lidtest::makeLid(15, 5, lambert), "gallery.qvl");
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TLichtstaerkeGrafikForm f(nullptr, lid.get());
    f.resize(260 + rightPanel(f), 400);
    qvtest::vCheckForm(f, "lid_graph_page_" + language);
  });
}

}  // namespace

// The image-ray page on a real container from the sample writer: counts, pictures drawn
// by the timer, angle jumps, the cross-hair, the details and the "PicShow" keys; damaged
// answers of the library through a page whose entries a test replaces.
#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <cmath>
#include <array>
#include <functional>

#include "FormCheck.h"
#include "ImageRayPlane.h"
#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TImageRayDataForm2.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TPicShow.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "qvutils_ini.h"

namespace {

long long planeSum(const Rastr::TPlane<int>& p) {
  long long sum = 0;
  for (int l = p.getFirstLine(); l <= p.getLastLine(); ++l)
    for (int c = p.getFirstColumn(); c <= p.getLastColumn(); ++c) sum += p[l][c];
  return sum;
}

std::string text(const QLineEdit* e) { return e->text().toStdString(); }

// A number text of a file as a German screen writes it: the decimal point becomes a comma.
std::string german(std::string number) {
  for (char& c : number)
    if (c == '.') c = ',';
  return number;
}

// A page whose library answers a test decides.
class FakedPage : public TImageRayDataForm2 {
 public:
  using TImageRayDataForm2::TImageRayDataForm2;
  QVRAYFILE_FUNC& table() { return _table; }
};

class ImageRayPage : public testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    qvrayfile::vInstallRayEntries();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
    ASSERT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  }
  void TearDown() override {
    if (h) t.ulDeleteHandle(&h);
  }
  // Opens a freshly written sample container.
  void openSample(const qvsample::TSampleOptions& options = {}) {
    const std::string path = (qvtest::testDir() / "sample.qvr").string();
    info = qvsample::writeSampleContainer(path, options);
    ASSERT_EQ(t.ulCreateHandle(&h), 0u);
    ASSERT_EQ(t.ulOpenFile(h, path.c_str()), 0u);
  }
  // The page on the open container, in a window of 900 x 600 that is shown.
  template <class TPage = TImageRayDataForm2>
  TPage* pShowPage(QDialog& window) {
    auto* layout = new QVBoxLayout(&window);
    auto* page = new TPage(&window, false);
    layout->addWidget(page);
    page->vInit();
    page->vSetFile(h);
    window.resize(900, 600);
    window.show();
    return page;
  }
  uint32_t raysOf(uint32_t image) {
    uint32_t n = 0;
    EXPECT_EQ(t.ulGetImagePosition(h, image, nullptr, nullptr, nullptr, nullptr, nullptr, &n), 0u);
    return n;
  }
  void angles(uint32_t image, float& theta, float& phi) {
    EXPECT_EQ(t.ulGetImagePosition(h, image, &phi, &theta, nullptr, nullptr, nullptr, nullptr), 0u);
  }
  // The image with the most rays (the sample's bright ones lie near theta 180).
  uint32_t brightest() {
    uint32_t best = 0;
    for (uint32_t i = 0; i < uint32_t(info.iImages); ++i)
      if (raysOf(i) > raysOf(best)) best = i;
    return best;
  }

  QVRAYFILE_FUNC t{};
  QVRHANDLE h = 0;
  qvsample::TSampleInfo info;
};

TEST_F(ImageRayPage, ShowsTheContainerAndDrawsEachImageAtTheNextTick) {
  openSample();
  TImageRayDataForm2 page(nullptr, false);
  page.vInit();
  EXPECT_EQ(page.windowTitle().toStdString(), "Strahlendaten");
  EXPECT_EQ(page.vSetFile(h), 0);
  EXPECT_EQ(text(page.edBildzahl), std::to_string(info.iImages));
  EXPECT_EQ(text(page.edStrahlenzahl), std::to_string(info.llRays));
  EXPECT_EQ(page.ScrollBar1->maximum(), info.iImages - 1);
  int32_t l = 0, top = 0, r = 0, b = 0;
  ASSERT_EQ(t.ulGetImageArea(h, &l, &top, &r, &b), 0u);
  const Rastr::TPlane<int>& plane = page.rGetPlane();
  EXPECT_EQ(plane.getFirstLine(), top);
  EXPECT_EQ(plane.getLastLine(), b);
  EXPECT_EQ(plane.getFirstColumn(), l);
  EXPECT_EQ(plane.getLastColumn(), r);

  // Every pixel value is a ray count, so the picture holds all of the image's rays.
  const uint32_t bright = brightest();
  for (uint32_t i : {0u, bright, uint32_t(info.iImages - 1), 0u}) {
    SCOPED_TRACE(i);
    page.ScrollBar1->setValue(int(i));
    EXPECT_EQ(text(page.edSize), std::to_string(raysOf(i)));  // at once
    EXPECT_TRUE(page.bGetUpdatePending());
    page.Timer1Timer();
    EXPECT_FALSE(page.bGetUpdatePending());
    EXPECT_EQ(planeSum(plane), raysOf(i));
    EXPECT_EQ(text(page.edAktuellesBild), std::to_string(i + 1));
  }
  // Scrolling quickly: the numbers follow each step, the picture only the last one.
  page.ScrollBar1->setValue(int(bright));
  page.ScrollBar1->setValue(1);
  EXPECT_EQ(text(page.edAktuellesBild), "1");  // not drawn yet
  page.Timer1Timer();
  EXPECT_EQ(text(page.edAktuellesBild), "2");
  EXPECT_EQ(planeSum(plane), raysOf(1));

  // Details of the record as the library gives them.
  float thetaMin, thetaMax, half, area, intTime, transmission, perRay, perImage;
  int32_t maxGrey;
  ASSERT_EQ(t.ulGetImageDetails(h, 1, &thetaMin, &thetaMax, &half, &area, &intTime, &maxGrey, &transmission, &perRay,
                                &perImage),
            0u);
  // A German screen: one decimal sign, the comma, in every number it shows.
  ASSERT_TRUE(TLanguage::isDeutsch());
  EXPECT_EQ(text(page.edLightFluxPerRay), german(qv::format("%.2le lm", double(perRay))));
  EXPECT_EQ(text(page.edLightFluxPerImage), german(qv::format("%.2le lm", double(perImage))));
  EXPECT_EQ(text(page.edDeltaPhi), german(TFormatNumber(4, false).format(2.0 * half)));
  EXPECT_NE(text(page.edLightFluxPerRay).find(','), std::string::npos);

  // Without a container the page forgets the handle and draws nothing more.
  EXPECT_EQ(page.vSetFile(0), 0);
  EXPECT_EQ(page.hGetFile(), 0u);
  page.ScrollBar1->setValue(int(bright));
  page.Timer1Timer();
  EXPECT_EQ(planeSum(plane), raysOf(1));
}

// DeltaPhi is the phi width of an image: the sample's images are taken every 15° of phi,
// and their records hold the half width (phi ± 7.5°). The page shows 15, as the result
// window does (twice the record's value), for every image.
TEST_F(ImageRayPage, DeltaPhiIsThePhiWidthOfTheImageAsTheResultWindowShowsIt) {
  openSample();
  TImageRayDataForm2 page(nullptr, false);
  page.vInit();
  page.vSetFile(h);
  Gyra::TImageRayFileRead reader;
  reader.vOpen((qvtest::testDir() / "sample.qvr").c_str(), false, false);
  const TFormatNumber f4(4, false);
  for (int i : {0, 1, info.iImages / 2, info.iImages - 1}) {
    SCOPED_TRACE(i);
    page.ScrollBar1->setValue(i);
    EXPECT_EQ(text(page.edDeltaPhi), f4.format(qvsample::TSampleOptions{}.dDeltaPhi));
    EXPECT_EQ(text(page.edDeltaPhi), f4.format(2 * reader.dGetDeltaPhi(i)));
  }
}

TEST_F(ImageRayPage, AnglesJumpToTheImageThereAndFollowTheScrollBarWithItsOwnAngles) {
  openSample();
  FakedPage page(nullptr, false);
  page.vInit();
  page.vSetFile(h);
  // The edits take the scan grid.
  EXPECT_DOUBLE_EQ(page.deTheta->MinValue(), 90.0);
  EXPECT_DOUBLE_EQ(page.deTheta->MaxValue(), 180.0);
  EXPECT_DOUBLE_EQ(page.deTheta->Increment(), 5.0);
  EXPECT_DOUBLE_EQ(page.dePhi->Increment(), 15.0);

  const uint32_t target = 77;
  float theta = 0, phi = 0;
  angles(target, theta, phi);
  // Set a little off: the image nearest within half a step is found, and the edits show its
  // own angles (the sample's images lie between grid points: 117.5 shows as 117.5, not 120).
  page.dePhi->SetValue(phi + 4.0);
  page.deTheta->SetValue(theta + 1.0);
  EXPECT_EQ(page.ScrollBar1->value(), int(target));
  EXPECT_DOUBLE_EQ(page.deTheta->Value(), theta);
  EXPECT_DOUBLE_EQ(page.dePhi->Value(), phi);
  EXPECT_EQ(text(page.edSize), std::to_string(raysOf(target)));
  page.Timer1Timer();
  EXPECT_EQ(planeSum(page.rGetPlane()), raysOf(target));

  // Where the library finds no image, page and picture stay, and so do the edits.
  page.table().ulFindImage = [](QVRHANDLE, float, float, uint32_t*) -> uint32_t { return 0x5100000; };
  page.dePhi->SetValue(phi + 5.0);
  EXPECT_EQ(page.ScrollBar1->value(), int(target));
  EXPECT_FALSE(page.bGetUpdatePending());
  EXPECT_DOUBLE_EQ(page.dePhi->Value(), phi);

  // Scrolling writes the image's angles into the edits without jumping anywhere.
  page.ScrollBar1->setValue(3);
  angles(3, theta, phi);
  EXPECT_EQ(page.ScrollBar1->value(), 3);
  EXPECT_DOUBLE_EQ(page.deTheta->Value(), theta);
  EXPECT_DOUBLE_EQ(page.dePhi->Value(), phi);
}

// An angle typed where an image lies is shown as typed (97.5 used to show 100, the grid
// point); one typed between images brings the nearest and the field says which image at
// which angles (12.25 became 15 without a word); one where no image lies leaves the page and
// says so.
TEST_F(ImageRayPage, TypedAnglesShowTheImagesOwnAnglesAndSayWhichImage) {
  openSample();
  Gyra::TImageRayFileRead reader;
  reader.vOpen((qvtest::testDir() / "sample.qvr").string().c_str(), false, false);
  QDialog window;
  auto* page = pShowPage<FakedPage>(window);
  // The image at theta 97.5 and phi 15 of the sample (theta 92.5 + k * 5, phi by 15).
  int32_t image = -1;
  ASSERT_TRUE(reader.iFindImage(97.5, 15, image));
  ASSERT_FLOAT_EQ(float(reader.dGetTheta(image)), 97.5f);
  ASSERT_FLOAT_EQ(float(reader.dGetPhi(image)), 15.0f);
  qvtest::vTypeKeys(*page->dePhi, "15");
  qvtest::vTypeKeys(*page->deTheta, "97,5");
  EXPECT_EQ(page->ScrollBar1->value(), image);
  EXPECT_EQ(page->deTheta->lineEdit()->text(), "97,5");
  EXPECT_EQ(page->deTheta->sNote(), "");
  qvtest::vTypeKeys(*page->dePhi, "12,25");
  EXPECT_EQ(page->ScrollBar1->value(), image);
  EXPECT_EQ(page->dePhi->lineEdit()->text(), "15");
  EXPECT_EQ(page->dePhi->sNote().toStdString(),
            "Gezeigt: Bild " + std::to_string(image + 1) + " bei Theta 97,5°, Phi 15°.");
  qvtest::vWritePicture(window, "qvrviewer_imageray_angle_note");
  // Where the library finds no image the page stays.
  page->table().ulFindImage = [](QVRHANDLE, float, float, uint32_t*) -> uint32_t { return 0x5100000; };
  qvtest::vTypeKeys(*page->deTheta, "170");
  EXPECT_EQ(page->ScrollBar1->value(), image);
  EXPECT_EQ(page->deTheta->lineEdit()->text(), "97,5");
  EXPECT_EQ(page->deTheta->sNote().toStdString(),
            "Kein Bild bei Theta 170°, Phi 15°.\nGezeigt bleibt Bild " + std::to_string(image + 1) +
                " bei Theta 97,5°, Phi 15°.");
}

// The angles typed key by key, in a window with a default button as the ray generator
// window is: every key stays as typed, the page goes to the image there when the entry ends,
// and Enter presses no button of the window.
TEST_F(ImageRayPage, TypedAnglesGoToTheImageThereWhenTheEntryEnds) {
  openSample();
  QDialog window;
  auto* layout = new QVBoxLayout(&window);
  auto* page = new TImageRayDataForm2(&window, false);
  layout->addWidget(page);
  auto* close = new QPushButton("Ok", &window);
  close->setDefault(true);
  QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
  layout->addWidget(close);
  page->vInit();
  page->vSetFile(h);
  window.resize(900, 600);
  window.show();
  struct {
    TDoubleEdit* field;
    const char* typed;
    int finish;
    double wanted;  // the image found lies within half a step of it
  } entries[] = {{page->deTheta, "137.5", Qt::Key_Tab, 137.5},
                 {page->dePhi, "120", Qt::Key_Return, 120},
                 {page->deTheta, "92,5", Qt::Key_Return, 92.5}};
  for (const auto& e : entries) {
    SCOPED_TRACE(e.typed);
    qvtest::vTypeKeys(*e.field, e.typed, e.finish, [&](const QString& soFar) {
      page->Timer1Timer();
      EXPECT_EQ(e.field->lineEdit()->text(), soFar);
    });
    float theta = 0, phi = 0;
    angles(uint32_t(page->ScrollBar1->value()), theta, phi);
    const bool isTheta = e.field == page->deTheta;
    const double found = isTheta ? theta : phi, step = isTheta ? 5.0 : 15.0;
    EXPECT_LE(std::abs(found - e.wanted), step / 2 + 1e-3) << found;
    EXPECT_DOUBLE_EQ(e.field->Value(), found);
    EXPECT_TRUE(window.isVisible());
  }
  EXPECT_EQ(window.result(), 0);
}

// Phi goes round: 360, the field's upper end (also reached by the up arrow from 345), is phi 0
// and finds the image there ("No image at theta 177.5°, phi 360°" was said, with image 18
// lying at phi 0).
TEST_F(ImageRayPage, PhiThreeHundredSixtyIsPhiZero) {
  openSample();
  Gyra::TImageRayFileRead reader;
  reader.vOpen((qvtest::testDir() / "sample.qvr").string().c_str(), false, false);
  int32_t atZero = -1;
  ASSERT_TRUE(reader.iFindImage(177.5, 0, atZero));
  ASSERT_FLOAT_EQ(float(reader.dGetPhi(atZero)), 0.0f);
  QDialog window;
  auto* page = pShowPage(window);
  ASSERT_DOUBLE_EQ(page->dePhi->MaxValue(), 360.0);
  qvtest::vTypeKeys(*page->deTheta, "177,5");
  qvtest::vTypeKeys(*page->dePhi, "360");
  EXPECT_EQ(page->ScrollBar1->value(), atZero);
  EXPECT_EQ(page->dePhi->sNote().toStdString(),
            "Gezeigt: Bild " + std::to_string(atZero + 1) + " bei Theta 177,5°, Phi 0°.");
  // The up arrow from 345 reaches 360 and goes to the same image.
  qvtest::vTypeKeys(*page->dePhi, "345");
  EXPECT_NE(page->ScrollBar1->value(), atZero);
  page->dePhi->setFocus();
  QTest::keyClick(page->dePhi, Qt::Key_Up);
  EXPECT_EQ(page->ScrollBar1->value(), atZero);
}

// One page shows one container, then its rotation (travel theta 270 to 360), then the first
// again: the angle fields show each first image's own angles (the rotation's 272.5 showed as
// 270 and, back on the unrotated container, its 92.5 as 180: each was held within the travel
// of the container shown before), and each takes its own travel.
TEST_F(ImageRayPage, EachContainerShownAfterAnotherShowsItsOwnAnglesInItsOwnTravel) {
  openSample();
  const std::string rotated = (qvtest::testDir() / "sample_rotated.qvr").string();
  ASSERT_EQ(t.ulSaveFileRotatedY180(h, rotated.c_str(), 1), 0u);
  QVRHANDLE turned = 0;
  ASSERT_EQ(t.ulCreateHandle(&turned), 0u);
  ASSERT_EQ(t.ulOpenFile(turned, rotated.c_str()), 0u);
  TImageRayDataForm2 page(nullptr, false);
  page.vInit();
  const struct {
    QVRHANDLE handle;
    double thetaFrom, thetaTo;
  } shown[] = {{h, 90, 180}, {turned, 270, 360}, {h, 90, 180}};
  for (const auto& c : shown) {
    SCOPED_TRACE(c.thetaFrom);
    ASSERT_EQ(page.vSetFile(c.handle), 0);
    float theta = 0, phi = 0;
    ASSERT_EQ(t.ulGetImagePosition(c.handle, 0, &phi, &theta, nullptr, nullptr, nullptr, nullptr), 0u);
    ASSERT_TRUE(theta > c.thetaFrom && theta < c.thetaTo) << theta;
    EXPECT_DOUBLE_EQ(page.deTheta->MinValue(), c.thetaFrom);
    EXPECT_DOUBLE_EQ(page.deTheta->MaxValue(), c.thetaTo);
    EXPECT_DOUBLE_EQ(page.deTheta->Value(), theta);
    EXPECT_DOUBLE_EQ(page.dePhi->Value(), phi);
  }
  page.vSetFile(0);
  t.ulDeleteHandle(&turned);
}

// The demo's merged container holds the supplement's images behind the camera measurement's, at
// the same phis. Typed at the pole, theta 178.75 and phi 0, the page said "No image at theta
// 178.75°, phi 0°. Still shown: image 1" though one lies there; every image is reached by its
// angles.
TEST_F(ImageRayPage, EveryImageOfAMergedContainerIsReachedByItsAngles) {
  qvsample::TSampleOptions o;
  o.bResults = true;
  const std::string project = qvsample::writeDemoProject((qvtest::testDir() / "Messprojekte").string(), o);
  const std::string merged = project + "/" + qvsample::kDemoMergedMeasurement + ".qvr";
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, merged.c_str()), 0u);
  uint32_t n = 0;
  ASSERT_EQ(t.ulGetNumberImages(h, &n), 0u);
  int32_t pole = -1;
  for (uint32_t i = 0; i < n; ++i) {
    float theta = 0, phi = 0;
    angles(i, theta, phi);
    uint32_t found = n;
    EXPECT_EQ(t.ulFindImage(h, theta, phi, &found), 0u) << i;
    EXPECT_EQ(found, i) << "theta " << theta << ", phi " << phi;
    if (theta == 178.75f && phi == 0) pole = int32_t(i);
  }
  ASSERT_GT(pole, int32_t(n / 2)) << "the supplement's image, behind the camera measurement's";
  QDialog window;
  TImageRayDataForm2* page = pShowPage(window);
  qvtest::vTypeKeys(*page->dePhi, "0");
  qvtest::vTypeKeys(*page->deTheta, "178,75");
  EXPECT_EQ(page->ScrollBar1->value(), pole);
  EXPECT_EQ(page->deTheta->sNote().toStdString(), "");  // no "No image at ..."
  page->Timer1Timer();  // the picture of the image is drawn
  EXPECT_EQ(text(page->edAktuellesBild), std::to_string(pole + 1));
}

// The colour scale starts from the range of the container's pictures, 0 to the most rays one
// pixel of any image holds (it stayed at 0 to 10 while the images near the pole reach more, and
// they showed as one blob of the overflow colour); a scaling the user chose stays.
TEST_F(ImageRayPage, TheColourScaleStartsFromThePicturesRange) {
  openSample();
  TImageRayDataForm2 page(nullptr, false);
  page.vInit();
  const TPicture2Bitmap* scale = page.pGetPicShow()->pGetPictureShowForm()->pGetPicture2Bitmap();
  EXPECT_EQ(scale->dGetMax(), 10.0);  // before any container
  page.vSetFile(h);
  int most = 0;
  for (int i = 0; i < info.iImages; ++i) {
    page.ScrollBar1->setValue(i);
    page.Timer1Timer();
    const Rastr::TPlane<int>& plane = page.rGetPlane();
    for (int l = plane.getFirstLine(); l <= plane.getLastLine(); ++l)
      for (int c = plane.getFirstColumn(); c <= plane.getLastColumn(); ++c) most = std::max(most, plane[l][c]);
  }
  ASSERT_GT(most, 10);
  EXPECT_EQ(scale->iGetSkalierungMode(), 2);
  EXPECT_EQ(scale->dGetMin(), 0.0);
  EXPECT_EQ(scale->dGetMax(), double(most));
  // No pixel of any picture shows the overflow colour.
  EXPECT_NE(scale->rgbColor(most), qRgb(255, 0, 0));
  // A picture beyond the range (of a container larger than the page reads at once) widens it.
  FakedPage faked(nullptr, false);
  faked.vInit();
  faked.vSetFile(h);
  const TPicture2Bitmap* fakedScale = faked.pGetPicShow()->pGetPictureShowForm()->pGetPicture2Bitmap();
  EXPECT_EQ(fakedScale->dGetMax(), double(most));
  faked.table().ulGetRayPixels = [](QVRHANDLE, uint32_t, uint32_t, uint32_t* count, int32_t* column, int32_t* line,
                                    int32_t* value) -> uint32_t {
    *count = 1;
    *column = *line = 20;
    *value = 1000;
    return 0;
  };
  faked.ScrollBar1->setValue(1);
  faked.Timer1Timer();
  EXPECT_EQ(fakedScale->dGetMax(), 1000.0);
  // The user's own scaling stays when the container comes back after a save, and when another
  // one is opened.
  page.pGetPicShow()->setSkalierung(0, 0, 255);
  page.vSetFile(0);
  page.vSetFile(h);
  EXPECT_EQ(scale->iGetSkalierungMode(), 0);
  EXPECT_EQ(scale->dGetMax(), 255.0);
}

TEST_F(ImageRayPage, CrossHairThroughTheZeroPointAndAScreenshot) {
  openSample();
  TImageRayDataForm2 page(nullptr, false);
  page.resize(700, 480);
  page.vInit();
  page.vSetFile(h);
  float x = 0, y = 0;
  ASSERT_EQ(t.ulGetZeroPoint(h, &x, &y), 0u);
  const TObjectList98& list = *page.pGetPicShow()->pGetPictureShowForm()->pGetDrawRegionList()->getPtrObjectList();
  ASSERT_EQ(list.size(), 2);
  const int cx = int(std::lround(x)), cy = int(std::lround(y));
  struct Line {
    int x0, y0, x1, y1;
  };
  const Line want[2] = {{cx, -1024, cx, 1024}, {-1024, cy, 1024, cy}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const auto& pts = list[k]->rGetPoints();
    ASSERT_EQ(pts.size(), 2);
    EXPECT_EQ(pts[0].x, want[k].x0);
    EXPECT_EQ(pts[0].y, want[k].y0);
    EXPECT_EQ(pts[1].x, want[k].x1);
    EXPECT_EQ(pts[1].y, want[k].y1);
    EXPECT_EQ(list.rGetFlagList().ulGetFlags(k), 0x400400u);
  }

  page.ScrollBar1->setValue(int(brightest()));
  page.Timer1Timer();
  page.show();
  page.pGetPicShow()->pGetPictureShowForm()->vSetZoom(6);
  const QImage view = page.pGetPicShow()->pGetPictureShowForm()->renderImage();
  page.grab().save(QString::fromStdString(vcl::sScreenshotFile("qvrviewer_imageray.png")));
  // The cross-hair's colour (0x00BBGGRR = 40 04 00) and the rays' bright pixels show.
  int cross = 0, bright = 0;
  for (int r = 0; r < view.height(); ++r)
    for (int c = 0; c < view.width(); ++c) {
      const QRgb p = view.pixel(c, r);
      if (qRed(p) < 16 && qGreen(p) < 20 && std::abs(qBlue(p) - 0x40) < 16) ++cross;
      // values above the fixed scale are red, the top of the scale white
      if ((qRed(p) > 150 && qGreen(p) < 80 && qBlue(p) < 80) || (qRed(p) > 250 && qGreen(p) > 250 && qBlue(p) > 250))
        ++bright;
    }
  EXPECT_GT(cross, 100);
  EXPECT_GT(bright, 0);
}

TEST_F(ImageRayPage, ThePictureFillsThePageAtAReadableSize) {
  openSample();
  // Filled while hidden at its first size, shown later at the window's size.
  TImageRayDataForm2 page(nullptr, false);
  page.vInit();
  page.vSetFile(h);
  page.Timer1Timer();
  page.resize(900, 600);
  page.show();
  QCoreApplication::processEvents();
  TPictureShowForm& picture = *page.pGetPicShow()->pGetPictureShowForm();
  const QSize room = picture.parentWidget()->size();
  const int columns = page.rGetPlane().getColumns(), lines = page.rGetPlane().getLines();
  // The largest step at which the whole picture is in view.
  EXPECT_LE(picture.width(), room.width());
  EXPECT_LE(picture.height(), room.height());
  EXPECT_TRUE(picture.width() * std::sqrt(2.0) > room.width() || picture.height() * std::sqrt(2.0) > room.height());
  // Several screen pixels to a pixel of the sample's plane, not the postage stamp of before.
  EXPECT_GE(picture.width(), 3 * columns);
  EXPECT_GE(picture.height(), 3 * lines);
  page.grab().save(QString::fromStdString(vcl::sScreenshotFile("qvrviewer_imageray_fitted.png")));
  // Another size fits again.
  const int zoom = picture.iGetZoom();
  page.resize(500, 400);
  QCoreApplication::processEvents();
  EXPECT_LT(picture.iGetZoom(), zoom);
}

TEST_F(ImageRayPage, DetailsToggleAndPicShowKeysFromTheConfiguration) {
  getGyraGlobalConfig().CommonWriteString("PicShow", "Menu", "0 1 0 0 1");
  getGyraGlobalConfig().CommonWriteString("PicShow", "Components", "1 0");  // the third keeps its default
  TImageRayDataForm2 page(nullptr, false);
  page.show();
  TMainMenu* menu = page.pGetPicShow()->pGetMainMenu();
  const bool wantMenus[5] = {false, true, false, false, true};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(menu->pGetButton(i)->isVisible(), wantMenus[i]) << i;

  const int narrow = page.Panel1->width();
  EXPECT_FALSE(page.edThetaMin->isVisible());
  EXPECT_EQ(page.btDetails->text().toStdString(), "Weitere Details");
  page.btDetails->click();
  EXPECT_TRUE(page.edThetaMin->isVisible());
  EXPECT_TRUE(page.edPELightFlux->isVisible());
  EXPECT_EQ(page.btDetails->text().toStdString(), "Keine Details");
  EXPECT_GT(page.Panel1->width(), narrow);
  page.btDetails->click();
  EXPECT_FALSE(page.edThetaMin->isVisible());
  EXPECT_EQ(page.Panel1->width(), narrow);
}

struct TFake {
  static inline std::vector<std::array<int32_t, 3>> pixels;  // column, line, value
  static inline uint32_t raysResult = 0;
  static inline float intTime = 1, transmission = 1;
  static inline int32_t maxGrey = 100;
  static uint32_t position(QVRHANDLE, uint32_t, float* phi, float* theta, float*, float*, float*, uint32_t* rays) {
    if (phi) *phi = 0;
    if (theta) *theta = -2.4f;
    if (rays) *rays = uint32_t(pixels.size());
    return 0;
  }
  static uint32_t details(QVRHANDLE, uint32_t, float* t0, float* t1, float* half, float* area, float* it, int32_t* mg,
                          float* tr, float* pr, float* pi) {
    *t0 = *t1 = *half = *area = *pr = *pi = 1;
    *it = intTime, *tr = transmission, *mg = maxGrey;
    return 0;
  }
  static uint32_t pixelsOf(QVRHANDLE, uint32_t, uint32_t max, uint32_t* count, int32_t* c, int32_t* l, int32_t* v) {
    if (raysResult) return raysResult;
    *count = std::min<uint32_t>(max, uint32_t(pixels.size()));
    for (uint32_t k = 0; k < *count; ++k) c[k] = pixels[k][0], l[k] = pixels[k][1], v[k] = pixels[k][2];
    return 0;
  }
};

TEST_F(ImageRayPage, DamagedAnswersUnknownValuesAndPixelsOutsideThePlane) {
  openSample();
  FakedPage page(nullptr, false);
  page.vInit();
  page.table().ulGetImagePosition = &TFake::position;
  page.table().ulGetImageDetails = &TFake::details;
  page.table().ulGetRayPixels = &TFake::pixelsOf;
  TFake::raysResult = 0;
  TFake::intTime = -1, TFake::transmission = -1, TFake::maxGrey = -1;
  TFake::pixels = {{5, 5, 3}, {-7, 5, 9}, {5, 5000, 9}, {100000, 10, 9}, {6, 7, 2}};
  page.vSetFile(h);
  for (QLineEdit* e : {page.edIntTime, page.edTransmission, page.edMaxGW}) EXPECT_EQ(text(e), "unbek.");
  page.Timer1Timer();
  const Rastr::TPlane<int>& plane = page.rGetPlane();
  EXPECT_EQ(plane[5][5], 3);
  EXPECT_EQ(plane[7][6], 2);
  EXPECT_EQ(planeSum(plane), 5);  // the three outside the plane were skipped

  // A failing call leaves the picture empty.
  TFake::raysResult = 0x5100000;
  page.ScrollBar1->setValue(2);
  page.Timer1Timer();
  EXPECT_EQ(planeSum(plane), 0);
  // An image without rays: an empty picture, and the library is not asked for pixels.
  TFake::raysResult = 0;
  TFake::pixels.clear();
  page.ScrollBar1->setValue(3);
  page.Timer1Timer();
  EXPECT_EQ(planeSum(plane), 0);
  EXPECT_EQ(text(page.edSize), "0");
}

TEST_F(ImageRayPage, AFailingEntryIsShownOnceByTheTimerAndTheTimerStaysUsable) {
  openSample();
  FakedPage page(nullptr, false);
  page.vInit();
  page.vSetFile(h);
  page.table().ulGetImagePosition = [](QVRHANDLE, uint32_t, float*, float*, float*, float*, float*,
                                       uint32_t*) -> uint32_t { return 0x5100000; };
  vcl::TScriptedAnswers answers;
  answers.expectMessage("ulGetImagePosition");
  page.ScrollBar1->setValue(4);  // the numbers: one message
  answers.expectMessage("ulGetImagePosition");
  page.Timer1Timer();  // the picture: one message, then nothing pending
  page.Timer1Timer();
  EXPECT_FALSE(qv::hasPendingError());
}

// A header the page cannot use is raised in the words of what is missing, for the window that
// hands the container over to say once; the entry that answered belongs to the trace, not to
// the user's text ("ulGetZeroPoint: Der Kopfblock nennt ..." it used to say). Nothing is shown
// by the page itself.
TEST_F(ImageRayPage, AHeaderThePageCannotUseIsRaisedInWordsOfWhatIsMissing) {
  struct Case {
    const char* what;
    std::function<void(void* header)> damage;
    const char* de;
    const char* en;
  } cases[] = {
      {"no current lens", [](void* header) { ulIniFile_DeleteEntryA(header, "ObjektivWechsel", "Current"); },
       "Der Kopfblock nennt kein aktuelles Objektiv", "The header names no current lens"},
      {"no image area", [](void* header) { ulIniFile_DeleteSectionA(header, "DataSize", 1); },
       "Der Kopfblock nennt keinen Bildbereich der Kamera (Sektion [DataSize]: Left 0, Right 0, Top 0, Bottom 0)",
       "The header names no image area of the camera (section [DataSize]: Left 0, Right 0, Top 0, Bottom 0)"},
      {"an area of one pixel",
       [](void* header) {
         for (const char* key : {"Top", "Bottom", "Left", "Right"}) ulIniFile_WriteStringA(header, "DataSize", key, "7");
       },
       "Der Kopfblock nennt keinen Bildbereich der Kamera (Sektion [DataSize]: Left 7, Right 7, Top 7, Bottom 7)",
       "The header names no image area of the camera (section [DataSize]: Left 7, Right 7, Top 7, Bottom 7)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    openSample();
    void* header = nullptr;
    ASSERT_EQ(t.ulGetHeaderIni(h, &header), 0u);
    c.damage(header);
    const std::string path = (qvtest::testDir() / "damaged.qvr").string();
    ASSERT_EQ(t.ulSaveFile(h, path.c_str(), 1), 0u);
    t.ulDeleteHandle(&h);
    ASSERT_EQ(t.ulCreateHandle(&h), 0u);
    ASSERT_EQ(t.ulOpenFile(h, path.c_str()), 0u);
    TImageRayDataForm2 page(nullptr, false);
    page.vInit();
    vcl::TScriptedAnswers answers;  // no box of the page's own
    qvtest::expectErrorInBothLanguages([&] { page.vSetFile(h); }, 0x5100000u, c.de, c.en);
    page.vSetFile(0);
    t.ulDeleteHandle(&h);
  }
}

TEST(ImageRayPlane, FillSkipsPixelsOutsideTheArea) {
  Rastr::TPlane<int> plane;
  plane.alloc(CRectangle(1, 3, 10, 12));  // lines 1..3, columns 10..12
  plane.clear();
  struct Case {
    int32_t column, line;
    bool inside;
  };
  const Case cases[] = {{10, 1, true}, {12, 3, true}, {9, 2, false}, {13, 2, false}, {11, 0, false}, {11, 4, false}};
  std::vector<int32_t> c, l, v;
  for (const Case& k : cases) c.push_back(k.column), l.push_back(k.line), v.push_back(7);
  EXPECT_EQ(qvr::ulFillRayPixels(plane, uint32_t(c.size()), c.data(), l.data(), v.data()), 2u);
  EXPECT_EQ(plane[1][10], 7);
  EXPECT_EQ(plane[3][12], 7);
  EXPECT_EQ(planeSum(plane), 14);
}

}  // namespace

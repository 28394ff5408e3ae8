// The image-ray page on the result window: stepping through the images, counting each
// image's rays, the timer's one picture per tick, zoom, metric axes and the cross.
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QWheelEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <cmath>

#include "CoordinateSystem.h"
#include "FormCheck.h"
#include "QVRayFile.h"
#include "QvTestSupport.h"
#include "ResultFixture.h"
#include "TDistPictManager.h"
#include "TDoubleEdit.h"
#include "TGyra530Config.h"
#include "TImageRayDataForm.h"
#include "TPicShow.h"
#include "TScriptedAnswers.h"

using gyratest::ResultTest;

namespace {

long long planeSum(const Rastr::TPlane<int>& p) {
  long long sum = 0;
  for (int l = p.getFirstLine(); l <= p.getLastLine(); ++l)
    for (int c = p.getFirstColumn(); c <= p.getLastColumn(); ++c) sum += p[l][c];
  return sum;
}

class ImageRayTest : public ResultTest {
 protected:
  TImageRayDataForm& page(TGyraResultForm& f) { return *f.pGetImageRayData(); }
  // Moves to image i and lets one timer tick draw it.
  void show(TImageRayDataForm& p, int i) {
    p.ScrollBar1->setValue(i);
    p.Timer1Timer();
  }
};

TEST_F(ImageRayTest, StepsThroughTheImagesAndCountsEachImagesRays) {
  std::vector<TImage> images(3);
  for (int i = 0; i < 3; ++i) {
    images[i].fTheta = 45.0f * i;
    for (int k = 0; k <= 2 * i; ++k) images[i].viPositions.push_back(60 + 3 * k);  // 1, 3, 5 rays
  }
  // The same pixel twice counts twice.
  images[2].viPositions[2] = images[2].viPositions[1];
  auto f = makeForm(50, 3, true, 1);
  ASSERT_TRUE(f->bLoadFile(writeContainer("rays.qvr", "", images)));
  ASSERT_TRUE(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f->tsRayData)));
  TImageRayDataForm& p = page(*f);
  EXPECT_EQ(p.ScrollBar1->maximum(), 2);
  EXPECT_EQ(p.edRaysOfFile->text().toStdString(), "9");
  for (int i : {0, 1, 2, 0}) {
    SCOPED_TRACE(i);
    show(p, i);
    EXPECT_EQ(planeSum(p.rGetPlane()), 2 * i + 1);
    EXPECT_EQ(p.edRaysPerPict->text().toStdString(), std::to_string(2 * i + 1));
    EXPECT_EQ(p.edAktuellesBild->text().toStdString(), std::to_string(i + 1) + " / 3");
    EXPECT_DOUBLE_EQ(p.deTheta->Value(), 45.0 * i);
  }
  // Image 0: one ray at serpentine index 60 = line 1 + 1, column 48 - 11 (second line runs backwards).
  EXPECT_EQ(p.rGetPlane()[2][37], 1);
  EXPECT_EQ(p.edCGX->text().toStdString(), "37,00");  // the German screen's sign
  EXPECT_EQ(p.edCGY->text().toStdString(), "2,00");
  // The page is dropped when the file goes.
  ASSERT_TRUE(f->bLoadFile(""));
  EXPECT_FALSE(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f->tsRayData)));
}

// One window shows a container, then its rotation (travel theta 270 to 360), then the first
// again: the grid fields show each first image's position and take each travel (after the
// rotation the first image at theta 95 showed 180, and the rotation's at 275 showed 270: each
// was held within the travel of the container shown before).
TEST_F(ImageRayTest, EachContainerLoadedAfterAnotherShowsItsOwnPositionInItsOwnTravel) {
  const auto scan = [](int from, const std::vector<float>& thetas) {
    std::vector<TImage> images;
    for (const float theta : thetas) {
      TImage image;
      image.fTheta = theta;
      image.fPhi = 30;
      image.fDeltaPhi = 15;
      image.viPositions = {60};
      images.push_back(image);
    }
    const std::string travel = "[Fahrweg]\nThetaMin=" + std::to_string(from) + "\nThetaMax=" +
                               std::to_string(from + 90) + "\nPhiMin=0\nPhiMax=360\nDeltaTheta=5\nDeltaPhi=15\n";
    return std::make_pair(travel, images);
  };
  const auto measured = scan(90, {95, 100}), turned = scan(270, {275, 280});
  const std::string a = writeContainer("a.qvr", measured.first, measured.second);
  const std::string b = writeContainer("b.qvr", turned.first, turned.second);
  auto f = makeForm(50, 3, true, 1);
  const struct {
    std::string file;
    double from, theta;
  } loads[] = {{a, 90, 95}, {b, 270, 275}, {a, 90, 95}};
  for (const auto& l : loads) {
    SCOPED_TRACE(l.file);
    ASSERT_TRUE(f->bLoadFile(l.file));
    TImageRayDataForm& p = page(*f);
    EXPECT_DOUBLE_EQ(p.deTheta->MinValue(), l.from);
    EXPECT_DOUBLE_EQ(p.deTheta->MaxValue(), l.from + 90);
    EXPECT_DOUBLE_EQ(p.deTheta->Value(), l.theta);
    EXPECT_DOUBLE_EQ(p.dePhi->Value(), 30);
  }
}

// The grid position typed key by key: the field keeps every key as typed, the page goes to the
// image when the entry ends (Enter or Tab), a theta beyond the scan is held at its end with a
// note, and Enter in the field leaves the result window open (it presses no button of it).
TEST_F(ImageRayTest, TypedGridPositionGoesToItsImageWhenTheEntryEnds) {
  std::vector<TImage> images;
  for (int i = 0; i <= 18; ++i) {
    TImage image;
    image.fTheta = 90.0f + 5.0f * i;
    image.fDeltaPhi = 15;
    image.viPositions = {60 + i};
    images.push_back(image);
  }
  const std::string scan = "[Fahrweg]\nThetaMin=90\nThetaMax=180\nPhiMin=0\nPhiMax=0\nDeltaTheta=5\nDeltaPhi=15\n";
  qvtest::vInEachLanguage([&](const std::string& language) {
    auto f = makeForm(50, 3, true, 1);
    ASSERT_TRUE(f->bLoadFile(writeContainer("scan.qvr", scan, images)));
    f->resize(900, 700);
    f->PageControl1->setCurrentWidget(f->tsRayData);
    f->show();
    TImageRayDataForm& p = page(*f);
    struct {
      const char* typed;
      int finish;
      int image;
      const char* shown;
      bool note;
    } entries[] = {{"120", Qt::Key_Return, 6, "120", false},
                   {"137,5", Qt::Key_Tab, 9, "135", false},  // the nearest image
                   {"1800", Qt::Key_Return, 18, "180", true}};
    for (const auto& e : entries) {
      SCOPED_TRACE(e.typed);
      qvtest::vTypeKeys(*p.deTheta, e.typed, e.finish, [&](const QString& soFar) {
        p.Timer1Timer();  // the page's timer goes on meanwhile
        EXPECT_EQ(p.deTheta->lineEdit()->text(), soFar);
      });
      p.Timer1Timer();
      EXPECT_EQ(p.ScrollBar1->value(), e.image);
      EXPECT_EQ(p.deTheta->lineEdit()->text().toStdString(), e.shown);
      EXPECT_EQ(p.deTheta->sNote().isEmpty(), !e.note);
      EXPECT_TRUE(f->isVisible()) << "Enter in the page's field closed the result window";
      EXPECT_EQ(f->result(), 0);
      if (e.note) qvtest::vWritePicture(*f, "result_window_image_rays_note_" + language);
    }
    f->hide();
  });
}

// A merged container: the supplement's images near the pole stand behind the main file's, at the
// same phis. Typed at theta 177.5 the page showed the main file's last image of that phi (148.75
// in the demo) without a word; it goes to the image there.
TEST_F(ImageRayTest, TheImagesOfAMergedSupplementAreReachedByTheirAngles) {
  std::vector<TImage> images;
  auto run = [&](float phi, float from, int count) {
    for (int i = 0; i < count; ++i) {
      TImage image;
      image.fTheta = from + 5.0f * float(i);
      image.fPhi = phi;
      image.fDeltaPhi = 15;
      image.viPositions = {60 + int(images.size())};
      images.push_back(image);
    }
  };
  run(0, 92.5f, 12);  // the main file: images 0..11 at phi 0, 12..23 at phi 15
  run(15, 92.5f, 12);
  run(0, 152.5f, 6);  // the supplement: 24..29 at phi 0, 30..35 at phi 15
  run(15, 152.5f, 6);
  const std::string scan = "[Fahrweg]\nThetaMin=90\nThetaMax=180\nPhiMin=0\nPhiMax=15\nDeltaTheta=5\nDeltaPhi=15\n";
  auto f = makeForm(50, 3, true, 1);
  ASSERT_TRUE(f->bLoadFile(writeContainer("merged.qvr", scan, images)));
  f->PageControl1->setCurrentWidget(f->tsRayData);
  f->show();
  TImageRayDataForm& p = page(*f);
  qvtest::vTypeKeys(*p.deTheta, "177,5", Qt::Key_Return);
  EXPECT_EQ(p.ScrollBar1->value(), 29);
  EXPECT_EQ(p.edTheta->text().toStdString(), "177,5");
  qvtest::vTypeKeys(*p.dePhi, "15", Qt::Key_Return);
  EXPECT_EQ(p.ScrollBar1->value(), 35);
  qvtest::vTypeKeys(*p.deTheta, "147,5", Qt::Key_Return);
  EXPECT_EQ(p.ScrollBar1->value(), 23);
}

// A container turned about Z past 360: its travel runs from phi 270 to 450, an image at phi 30
// lies at 390 of it. The field shows it there (it was held at 270) and a phi typed there finds it.
TEST_F(ImageRayTest, APhiOfATravelPast360IsShownAndFoundInItsRange) {
  std::vector<TImage> images;
  for (const float phi : {270.f, 300.f, 330.f, 0.f, 30.f, 60.f, 90.f}) {
    TImage image;
    image.fTheta = 135;
    image.fPhi = phi;
    image.fDeltaPhi = 30;
    image.viPositions = {60};
    images.push_back(image);
  }
  const std::string scan =
      "[Fahrweg]\nThetaMin=90\nThetaMax=180\nPhiMin=270\nPhiMax=450\nDeltaTheta=5\nDeltaPhi=30\n";
  auto f = makeForm(50, 3, true, 1);
  ASSERT_TRUE(f->bLoadFile(writeContainer("turned.qvr", scan, images)));
  f->PageControl1->setCurrentWidget(f->tsRayData);
  f->show();
  TImageRayDataForm& p = page(*f);
  show(p, 4);
  EXPECT_DOUBLE_EQ(p.dePhi->Value(), 390);
  qvtest::vTypeKeys(*p.dePhi, "420", Qt::Key_Return);
  EXPECT_EQ(p.ScrollBar1->value(), 5);
  EXPECT_DOUBLE_EQ(p.dePhi->Value(), 420);
  qvtest::vTypeKeys(*p.dePhi, "270", Qt::Key_Return);
  EXPECT_EQ(p.ScrollBar1->value(), 0);
}

TEST_F(ImageRayTest, AListRunningPastTheDataAreaShowsOnlyItsRaysOnTheChipAboveLevelZero) {
  std::vector<TImage> images(1);
  images[0].viPositions = {5, 15, 3015, 3016};  // the third lies past 38 x 49
  const std::string file = writeContainer("past.qvr", "", images);
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    auto f = makeForm(50, 3, true, static_cast<int8_t>(level));
    ASSERT_TRUE(f->bLoadFile(file));
    show(page(*f), 0);
    EXPECT_EQ(planeSum(page(*f).rGetPlane()), level > 0 ? 2 : 0);
  }
}

TEST_F(ImageRayTest, ScrollMovesWithinOneTickDecodeOnce) {
  auto f = makeForm(50, 3, true, 0);
  ASSERT_TRUE(f->bLoadFile(writeContainer("rays.qvr")));
  TImageRayDataForm& p = page(*f);
  p.Timer1Timer();
  const int before = p.iGetDecodeCount();
  for (int i : {1, 2, 1, 2}) p.ScrollBar1->setValue(i);
  EXPECT_EQ(p.iGetDecodeCount(), before);
  p.Timer1Timer();
  p.Timer1Timer();
  EXPECT_EQ(p.iGetDecodeCount(), before + 1);
  EXPECT_EQ(p.edAktuellesBild->text().toStdString(), "3 / 3");
}

// The colour scale runs from 0 to the most rays one pixel of the container's images holds, as
// on the viewer's page (it stayed at 0 to 10, and the 27 rays of a pixel near the pole showed as
// a blob of the overflow colour); a container without rays keeps 0 to 1 (its pictures stay
// empty); a scaling the user chose in the picture's menu stays when the container comes again.
TEST_F(ImageRayTest, TheColourScaleRunsToTheMostRaysOfOnePixel) {
  const TPicture2Bitmap* scale = nullptr;
  auto f = makeForm(50, 3, true, 1);
  struct Case {
    const char* name;
    std::vector<int> onOnePixel;  // per image: rays on one pixel (and one ray beside them)
    double top;
  } cases[] = {{"27 rays near the pole", {1, 3, 27}, 27}, {"few rays", {2, 4}, 4}, {"no rays", {0, 0}, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<TImage> images(k.onOnePixel.size());
    for (size_t i = 0; i < images.size(); ++i) {
      images[i].fTheta = 10.0f * float(i);
      images[i].viPositions.assign(size_t(k.onOnePixel[i]), 100 + int32_t(i));
      if (k.onOnePixel[i] > 0) images[i].viPositions.push_back(300);
    }
    ASSERT_TRUE(f->bLoadFile(writeContainer(std::string(k.name) + ".qvr", "", images)));
    TImageRayDataForm& p = page(*f);
    scale = p.pGetPicShow()->pGetPictureShowForm()->pGetPicture2Bitmap();
    EXPECT_EQ(scale->iGetSkalierungMode(), 2);
    EXPECT_EQ(scale->dGetMin(), 0.0);
    EXPECT_EQ(scale->dGetMax(), k.top);
    // Every picture's brightest pixel lies on the scale, none on the overflow colour.
    for (int i = 0; i < int(images.size()); ++i) {
      show(p, i);
      int most = 0;
      const Rastr::TPlane<int>& plane = p.rGetPlane();
      for (int l = plane.getFirstLine(); l <= plane.getLastLine(); ++l)
        for (int c = plane.getFirstColumn(); c <= plane.getLastColumn(); ++c) most = std::max(most, plane[l][c]);
      EXPECT_LE(most, k.top) << i;
    }
    EXPECT_EQ(scale->dGetMax(), k.top);
  }
  page(*f).pGetPicShow()->setSkalierung(0, 0, 255);
  std::vector<TImage> images(1);
  images[0].viPositions.assign(12, 100);
  ASSERT_TRUE(f->bLoadFile(writeContainer("again.qvr", "", images)));
  EXPECT_EQ(scale->iGetSkalierungMode(), 0);
  EXPECT_EQ(scale->dGetMax(), 255.0);
}

TEST_F(ImageRayTest, ThePictureFitsThePageWhenShownAndResizedAndTheUserZooms) {
  // The window loads the file while hidden at its first size, as the main window's holder does.
  auto f = makeForm(50, 3, true, 0);
  ASSERT_TRUE(f->bLoadFile(writeContainer("rays.qvr")));
  TImageRayDataForm& p = page(*f);
  TPicShow& view = *p.pGetPicShow();
  TPictureShowForm& picture = *view.pGetPictureShowForm();
  EXPECT_TRUE(view.bGetFitToView());
  f->resize(900, 700);
  f->PageControl1->setCurrentWidget(f->tsRayData);
  f->show();
  p.Timer1Timer();
  QCoreApplication::processEvents();
  // Fitted at the shown size: the largest step at which the whole picture is in view.
  const QSize room = picture.parentWidget()->size();
  const QSize fitted = picture.size();
  EXPECT_LE(fitted.width(), room.width());
  EXPECT_LE(fitted.height(), room.height());
  EXPECT_TRUE(fitted.width() * std::sqrt(2.0) > room.width() || fitted.height() * std::sqrt(2.0) > room.height())
      << fitted.width() << "x" << fitted.height() << " in " << room.width() << "x" << room.height();
  EXPECT_GT(fitted.width(), 5 * 49);  // far from the 35 x 28 stamp of a fit made while hidden
  f->grab().save(QString::fromStdString(vcl::sScreenshotFile("result_window_image_rays.png")));
  // A larger window fits again.
  const int zoom = picture.iGetZoom();
  f->resize(1300, 1000);
  QCoreApplication::processEvents();
  EXPECT_GT(picture.iGetZoom(), zoom);
  // The wheel zooms one step and ends fitting; a resize then keeps the user's zoom.
  const int before = picture.iGetZoom();
  QWidget* area = picture.parentWidget();
  const QPointF at(area->width() / 2.0, area->height() / 2.0);
  QWheelEvent wheel(at, area->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(area, &wheel);
  EXPECT_EQ(picture.iGetZoom(), before + 1);
  EXPECT_FALSE(view.bGetFitToView());
  f->resize(900, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(picture.iGetZoom(), before + 1);
  // The picture's menu: zoom out, and fit again.
  QMenu* menu = view.pGetPopupMenu();
  ASSERT_EQ(menu->actions().size(), 4);
  menu->actions()[1]->trigger();
  EXPECT_EQ(picture.iGetZoom(), before);
  menu->actions()[2]->trigger();
  EXPECT_TRUE(view.bGetFitToView());
  EXPECT_EQ(picture.iGetZoom(), zoom);
  // Hosts may still set a step of their own.
  p.vSetZoom(-2);
  EXPECT_EQ(picture.iGetZoom(), -2);
  EXPECT_FALSE(view.bGetFitToView());
  f->hide();
}

TEST_F(ImageRayTest, MetricAxesFollowTheCameraDirectionAndTheCrossMarksTheOpticalCentre) {
  std::vector<TImage> images(2);
  images[0].fTheta = 90.05f;
  images[1].fTheta = 90.2f;
  // A spot of rays around line 20, column 30: more rays nearer its middle.
  for (TImage& im : images)
    for (int pos = 0; pos < 38 * 49; ++pos) {
      const int line = 1 + pos / 49, within = pos % 49;
      const int column = (line - 1) % 2 ? 48 - within : within;
      const double d = std::hypot(line - 20, column - 30);
      for (int n = static_cast<int>(10 - d / 1.5); n > 0; --n) im.viPositions.push_back(pos);
    }
  auto f = makeForm(50, 3, true, 1);
  // A fine theta step keeps the grid position at the capture position.
  ASSERT_TRUE(f->bLoadFile(writeContainer(
      "metric.qvr", "[Fahrweg]\nThetaMin=0\nThetaMax=180\nPhiMin=0\nPhiMax=180\nDeltaTheta=0.05\nDeltaPhi=90\n",
      images)));
  TImageRayDataForm& p = page(*f);
  EXPECT_DOUBLE_EQ(p.dGetCameraRadius(), 20);
  EXPECT_FALSE(p.cbCSystem->isHidden());
  show(p, 0);
  auto* cs = dynamic_cast<const Rastr::TSizeShiftCoordinateSystem*>(p.rGetPlane().pGetCoordinateSystem());
  ASSERT_NE(cs, nullptr);
  EXPECT_EQ(cs->rGetNameKS(), "Y-Z");
  EXPECT_EQ(cs->rGetNameX(), "Y");
  EXPECT_EQ(cs->rGetNameY(), "Z");
  EXPECT_EQ(cs->rGetUnitX(), "mm");
  double ox = 0, oy = 0;
  TDistPictManager::GetInstanz()->vGetPixelOffset(ox, oy);
  double a[6];
  cs->vGetTransformation(a);
  // The optical centre is the origin; the vertical axis points down the lines (sy = -1).
  EXPECT_NEAR(a[0] * ox + a[2], 0, 1e-9);
  EXPECT_NEAR(a[4] * oy + a[5], 0, 1e-9);
  EXPECT_GT(a[0], 0);
  EXPECT_LT(a[4], 0);
  show(p, 1);
  EXPECT_EQ(p.rGetPlane().pGetCoordinateSystem()->rGetNameKS(), "HV");

  // The cross: two lines through the rounded optical centre, in the window's colour.
  const int cx = static_cast<int>(ox + 0.5), cy = static_cast<int>(oy + 0.5);
  TPictureShowForm* view = p.pGetPicShow()->pGetPictureShowForm();
  TObjectList98* list = view->pGetDrawRegionList()->getPtrObjectList();
  ASSERT_EQ(list->size(), 2);
  EXPECT_EQ(list->rGetFlagList().ulGetFlags(0), 0x1E07FB2u);
  EXPECT_EQ((*list)[0]->rGetPoints()[0].x, cx);
  EXPECT_EQ((*list)[1]->rGetPoints()[0].y, cy);
  p.pGetPicShow()->setZoomFactor(4);
  view->vSetKoordinatensystemVisible(true);
  view->resize(view->sizeHint());
  const QImage shot = view->renderImage();
  ASSERT_TRUE(shot.save(QString::fromStdString(vcl::sScreenshotFile("image_rays.png"))));
  const QRgb cross = qRgb(0xB2, 0x7F, 0xE0);
  int onVertical = 0, onHorizontal = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      if (shot.pixel(x, y) != cross) continue;
      int line = 0, column = 0;
      if (!view->bPixelAt(QPoint(x, y), line, column)) continue;
      if (column == cx) ++onVertical;
      if (line == cy) ++onHorizontal;
    }
  EXPECT_GT(onVertical, 38);
  EXPECT_GT(onHorizontal, 49);
}

TEST_F(ImageRayTest, MetricSwitchIsKeptInTheConfiguration) {
  {
    auto f = makeForm(50, 3, true, 0);
    ASSERT_TRUE(f->bLoadFile(writeContainer("rays.qvr")));
    TImageRayDataForm& p = page(*f);
    EXPECT_FALSE(p.cbCSystem->isChecked());
    p.cbCSystem->click();
    EXPECT_TRUE(p.pGetPicShow()->pGetPictureShowForm()->bGetKoordinatensystemVisible());
  }
  EXPECT_TRUE(getGyraGlobalConfig().bCommonReadBool("TImageRayDataForm", "CoordinateSystemMetric", false));
  auto f = makeForm(50, 3, true, 0);
  EXPECT_TRUE(page(*f).cbCSystem->isChecked());
}

#ifdef GYRA_CONTAINER_PAGE
TEST_F(ImageRayTest, AdditionalDataTabByModeAndSection) {
  const std::string plain = writeContainer("plain.qvr");
  // The same container with one folder of additional data, saved by the container library.
  const std::string with = path("with.qvr");
  QVRAYFILE_FUNC t{};
  ASSERT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  QVRHANDLE h = 0;
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, plain.c_str()), 0u);
  uint32_t id = 0;
  ASSERT_EQ(t.ulCtrNewFolder(h, 0, &id), 0u);
  ASSERT_EQ(t.ulSaveFile(h, with.c_str(), 0), 0u);
  t.ulDeleteHandle(&h);
  vcl::TScriptedAnswers answers;  // any message fails the test instead of waiting
  struct {
    const std::string* file;
    bool readOnly, visible;
  } cases[] = {{&plain, true, false}, {&plain, false, true}, {&with, true, true}};
  for (const auto& c : cases) {
    auto f = makeForm(50, 3, c.readOnly, 0);
    ASSERT_TRUE(f->bLoadFile(*c.file));
    EXPECT_EQ(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f->tsDataContainer)), c.visible)
        << *c.file << " " << c.readOnly;
  }
}
#endif

}  // namespace

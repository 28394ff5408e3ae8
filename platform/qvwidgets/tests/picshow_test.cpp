/*
 * Fills small planes with known values, hands them to a TPicShow and checks the pixels, texts, ini
 * entries and dialogs that come out. Colour checks set scaling, palette or zoom on the show, then
 * render its inner TPictureShowForm and compare one pixel with the expected colour within a
 * tolerance. The show works on the test's own plane by pointer, so plane and host list are
 * declared before the show and outlive it. Menu tests trigger an action while a TScriptedAnswers
 * object is alive to answer the dialogs it opens.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "TestEnvironment.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "TPicShow.h"
#include "TPlane.h"
#include "TScriptedAnswers.h"

namespace {

class PicShow : public ::testing::Test {
 protected:
  // Qt widgets need an application object before the first one is built, and gtest runs SetUp
  // before each test body.
  void SetUp() override { vcl::vEnsureTestApplication(); }
};

// Sums the absolute differences of the three channels and ignores alpha: 0 for equal colours, 765
// for black against white. A limit of 6 accepts grey 126 for grey 128, since 3 x 2 = 6.
int dist(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The colour the form shows at the centre of plane pixel (line, column), zoom 0, no axes.
QRgb shown(TPictureShowForm& f, int line, int column) {
  // Renders to an image rather than reading the screen, so a form that was never shown can be
  // checked too.
  const QImage img = f.renderImage();
  const double s = f.dGetScale();
  // With the axes on, the picture starts kAxisMargin pixels in from the left and the top.
  const int m = f.bGetKoordinatensystemVisible() ? TPictureShowForm::kAxisMargin : 0;
  // QImage::pixel takes x first, so the column comes before the line. Subtracting the plane's
  // first column and line turns plane indices into offsets. The 0.5 aims at the middle of the
  // enlarged pixel: at scale 4, column 6 gives 6.5 * 4 = 26, inside its screen pixels 24 to 27.
  return img.pixel(m + static_cast<int>((column - f.pGetPlane()->getFirstColumn() + 0.5) * s),
                   m + static_cast<int>((line - f.pGetPlane()->getFirstLine() + 0.5) * s));
}

TEST_F(PicShow, PlaneValueShowsItsPaletteColourInPlace) {
  Rastr::TFloatPicture plane(8, 10);
  plane[2][7] = 5.0f;
  plane[5][1] = 10.0f;
  TPicShow show(nullptr, &plane);
  // Mode 0 scales between the two limits given here, whatever the plane holds: 5 of 0..10 lies at
  // 0.5 * 255 = 127.5, close to palette entry 128.
  show.setSkalierung(0, 0.0, 10.0);
  TPictureShowForm& f = *show.pGetPictureShowForm();
  // grey palette: 5 of 0..10 is mid-grey, 10 white, 0 black
  EXPECT_LE(dist(shown(f, 2, 7), qRgb(128, 128, 128)), 6);
  EXPECT_LE(dist(shown(f, 5, 1), qRgb(255, 255, 255)), 3);
  EXPECT_LE(dist(shown(f, 0, 0), qRgb(0, 0, 0)), 3);
  show.setPalette(3);
  // The expected colour comes from the palette itself, so this checks that 5 lands near entry 128
  // and not which colour that entry has.
  EXPECT_LE(dist(shown(f, 2, 7), f.pGetPicture2Bitmap()->rgbPalette(128)), 6);
  EXPECT_LE(dist(shown(f, 5, 1), qRgb(255, 0, 0)), 6);  // false colour ends in red
  // mode 2 marks values beyond the limits
  show.setSkalierung(2, 0.0, 4.0);
  EXPECT_LE(dist(shown(f, 2, 7), qRgb(255, 0, 0)), 3);
  // automatic scaling takes the plane's range; zoom in √2 steps keeps the place
  show.setSkalierung(1, 0, 0);
  // With the grey palette back, the automatic range is again 0..10, so the value 5 must return to
  // mid-grey.
  show.setPalette(0);
  show.setZoomFactor(2);
  // Two steps of √2 double the size: 10 columns by 8 lines become 20 x 16, width first in QSize.
  EXPECT_EQ(f.sizeHint(), QSize(20, 16));
  EXPECT_LE(dist(shown(f, 2, 7), qRgb(128, 128, 128)), 6);
  show.setZoomFactor(-2);
  EXPECT_EQ(f.sizeHint(), QSize(16, 16));  // 5 x 4, never below the least size
}

TEST_F(PicShow, ConstantPictureShowsTheBottomColour) {
  // A difference picture of two equal results: nothing varies, so nothing may look large.
  Rastr::TFloatPicture plane(4, 4);
  for (int l = 0; l < 4; ++l)
    for (int c = 0; c < 4; ++c) plane[l][c] = 0.0f;
  TPicShow show(nullptr, &plane);
  show.setPalette(3);
  // The smallest and the largest value are both 0, so the range has no width to divide by; such a
  // picture has to land on palette entry 0.
  show.setSkalierung(1, 0, 0);
  TPictureShowForm& f = *show.pGetPictureShowForm();
  EXPECT_LE(dist(shown(f, 1, 1), f.pGetPicture2Bitmap()->rgbPalette(0)), 3);
  // a fixed empty range is a threshold: values above it take the top colour
  plane[2][2] = 1.0f;
  // With both limits at 0, the untouched pixels are not above the limit and keep entry 0, while
  // the 1.0 is above it and takes entry 255. The 1.0 was written straight into the plane after the
  // show was built, so the show must read the plane again.
  show.setSkalierung(0, 0.0, 0.0);
  EXPECT_LE(dist(shown(f, 1, 1), f.pGetPicture2Bitmap()->rgbPalette(0)), 3);
  EXPECT_LE(dist(shown(f, 2, 2), f.pGetPicture2Bitmap()->rgbPalette(255)), 3);
}

TEST_F(PicShow, EveryPixelTypeShowsAndNamesItsClass) {
  struct Case {
    std::function<Rastr::TPlaneBasic*()> make;
    const char* name;
  };
  // Each plane gets 255 at (0, 0) and nothing elsewhere, so one pair of checks, white at (0, 0)
  // and black at (1, 1), serves all the pixel types.
  Rastr::TGreyPicture8 g8;
  g8.alloc(2, 2);
  g8[0][0] = 255;
  Rastr::TGreyPicture16 g16;
  g16.alloc(2, 2);
  g16[0][0] = 255;
  Rastr::TFloatPicture fl(2, 2);
  fl[0][0] = 255;
  Rastr::TPlaneI pi;
  pi.alloc(2, 2);
  pi[0][0] = 255;
  Rastr::TRGBPicture rgb;
  rgb.alloc(2, 2);
  rgb[0][0] = Rastr::TRGBPixel(255, 255, 255);
  Rastr::TRGBFloatPicture rgbf;
  rgbf.alloc(2, 2);
  rgbf[0][0] = Rastr::TRGBFloatPixel(255, 255, 255);
  // The array holds base class pointers, so the show has to find the pixel type from the object at
  // run time.
  const std::pair<Rastr::TPlaneBasic*, const char*> cases[] = {
      {&g8, "Rastr::TGreyPicture8"}, {&g16, "Rastr::TGreyPicture16"}, {&fl, "Rastr::TFloatPicture"},
      {&rgb, "Rastr::TRGBPicture"},  {&rgbf, "Rastr::TRGBFloatPicture"}, {&pi, "Rastr::TPlaneI"}};
  for (auto [plane, name] : cases) {
    TPicShow show(nullptr, plane);
    // The same fixed range for all types makes 255 white even where the type could hold far larger
    // values, as in the 16-bit and integer planes.
    show.setSkalierung(0, 0, 255);
    EXPECT_STREQ(show.cpGetPictypName(), name);
    EXPECT_LE(dist(shown(*show.pGetPictureShowForm(), 0, 0), qRgb(255, 255, 255)), 3) << name;
    EXPECT_LE(dist(shown(*show.pGetPictureShowForm(), 1, 1), qRgb(0, 0, 0)), 3) << name;
  }
  // A show without a plane is a valid state: the type name is empty and rendering still yields an
  // image.
  TPicShow none(nullptr, nullptr);
  EXPECT_STREQ(none.cpGetPictypName(), "");
  EXPECT_FALSE(none.renderImage().isNull());
}

TEST_F(PicShow, OverlayLineIsDrawnInItsFlagColour) {
  Rastr::TFloatPicture plane(20, 20);
  TPicShow show(nullptr, &plane);
  // The plane is all zeros and so renders black; a coloured pixel can then only come from an
  // overlay.
  show.setSkalierung(0, 0, 1);
  TPictureShowForm& f = *show.pGetPictureShowForm();
  EXPECT_EQ(show.pGetPictureShowForm()->pGetDrawRegionList(), f.pGetDrawRegionList());
  TObjectList98& list = *f.pGetDrawRegionList()->getPtrObjectList();
  auto* line = new TOPointList<int>(TOPointList<int>::kDrawLine, 2);
  // TOPoint takes x first, while shown() takes the line first. This line runs down column 5, so it
  // is looked for at (10, 5), and its neighbour at (10, 6) must stay black.
  line->vSetLine(TOPoint<int>(5, 0), TOPoint<int>(5, 19));
  list.vClear();
  // append returns the object's index, and the flag list is addressed by the same index, so flags
  // must be set with exactly that value.
  list.rGetFlagList().vSetFlags(list.append(line), 0x00FF00);  // green, 0x00BBGGRR
  auto* hidden = new TOPointList<int>(TOPointList<int>::kDrawLine, 2);
  hidden->vSetLine(TOPoint<int>(0, 12), TOPoint<int>(19, 12));
  // The hidden flag shares one value with the colour. The red is there to be noticed: if the flag
  // were ignored, (12, 10) would show red and not black.
  list.rGetFlagList().vSetFlags(list.append(hidden), TOFlagList::kHidden | 0x0000FF);
  f.update();
  EXPECT_LE(dist(shown(f, 10, 5), qRgb(0, 255, 0)), 3);
  EXPECT_LE(dist(shown(f, 10, 6), qRgb(0, 0, 0)), 3);
  EXPECT_LE(dist(shown(f, 12, 10), qRgb(0, 0, 0)), 3);  // hidden object
  // Switching the overlays off only stops the drawing; the objects stay in the list until vClear.
  f.vSetOverlaysVisible(false);
  EXPECT_LE(dist(shown(f, 10, 5), qRgb(0, 0, 0)), 3);
  list.vClear();
  EXPECT_EQ(list.size(), 0);
  // Clearing the objects has to clear their flags as well, otherwise the next object appended
  // would inherit the flags left at its index.
  EXPECT_EQ(list.rGetFlagList().size(), 0);
  f.vSetOverlaysVisible(true);

  // the host's own list (given at construction) is drawn too, in the default red
  TObjectList98 host;
  auto* row = new TOPointList<int>(TOPointList<int>::kDrawLine, 2);
  row->vSetLine(TOPoint<int>(0, 3), TOPoint<int>(19, 3));
  host.append(row);
  TPicShow withHost(nullptr, &plane, &host);
  withHost.setSkalierung(0, 0, 1);
  EXPECT_LE(dist(shown(*withHost.pGetPictureShowForm(), 3, 9), qRgb(255, 0, 0)), 3);
}

TEST_F(PicShow, PositionLineShowsCoordinatesAndValueUnderTheMouse) {
  Rastr::TFloatPicture plane(10, 10);
  // 2.5 has an exact float value, so the text needs no rounding.
  plane[4][6] = 2.5f;
  TPicShow show(nullptr, &plane);
  show.vSetValueUnit("I", "cd");
  // The zoom counts √2 steps, and four of them give a factor of 4.
  show.setZoomFactor(4);  // 4 screen pixels per plane pixel
  show.resize(300, 300);
  show.show();
  QTest::mouseMove(show.pGetPictureShowForm(), QPoint(6 * 4 + 2, 4 * 4 + 2));
  EXPECT_EQ(show.sGetPositionLine(), "x 6  y 4  [6, 4]  I 2,5 cd");  // the German screen's sign
  show.hide();
}

TEST_F(PicShow, SettingsRoundTripThroughTheIni) {
  Rastr::TFloatPicture plane(4, 4);
  TPicShow a(nullptr, &plane);
  // Palette 3 differs from the 0 a new show starts with, as the last check of this test confirms,
  // so a setting lost on the way would be noticed.
  a.setPalette(3);
  a.setSkalierung(2, 0.0, 10.0);
  a.setZoomFactor(3);
  a.pGetPictureShowForm()->vSetKoordinatensystemVisible(true);
  a.vSetMenuVisible(true, true, false, true, false);
  a.vSetBildMenuVisible(false, true, true, true, false, false, false, true, false);
  a.vSetComponentsVisible(false, true, false);
  a.vSetValueUnit("I", "cd");
  QVMemIniFile ini;
  a.vWriteIni(ini, "PicShow");
  EXPECT_TRUE(ini.bSectionExists("PicShow/PicForm"));
  EXPECT_TRUE(ini.bSectionExists("PicShow/Window"));
  // The five menu flags are stored as one entry, in the order of the arguments of vSetMenuVisible.
  EXPECT_EQ(ini.sReadString("PicShow/Visible", "Menu", ""), "1 1 0 1 0");

  TPicShow b(nullptr, &plane);
  b.vReadIni(ini, "PicShow");
  const TPicture2Bitmap& pb = *b.pGetPictureShowForm()->pGetPicture2Bitmap();
  EXPECT_EQ(pb.iGetPalette(), 3);
  EXPECT_EQ(pb.iGetSkalierungMode(), 2);
  EXPECT_EQ(pb.dGetMax(), 10.0);
  EXPECT_EQ(b.pGetPictureShowForm()->iGetZoom(), 3);
  EXPECT_TRUE(b.pGetPictureShowForm()->bGetKoordinatensystemVisible());
  // Entry n of menu 1 follows argument n of vSetBildMenuVisible, counted from 0: the first was
  // false and the eighth, index 7, was true.
  EXPECT_FALSE(b.pGetMenuAction(1, 0)->isVisible());
  EXPECT_TRUE(b.pGetMenuAction(1, 7)->isVisible());
  QVMemIniFile again;
  b.vWriteIni(again, "PicShow");
  // Writing the restored show again must give the same text, which also covers the settings that
  // have no check of their own above.
  EXPECT_EQ(again.sGetFileText(), ini.sGetFileText());
  // another prefix reads nothing and changes nothing
  TPicShow c(nullptr, &plane);
  c.vReadIni(ini, "Other");
  EXPECT_EQ(c.iGetPalette(), 0);
}

TEST_F(PicShow, FileMenuLoadsThroughTheOpenDialogAndItsSecondEntryTakesAnotherHandler) {
  Rastr::TFloatPicture src(3, 5);
  src[1][2] = 7.0f;
  const std::string path = (qvtest::testDir() / "in.pf").string();
  src.writeFile(path.c_str(), true);
  Rastr::TFloatPicture plane(1, 1);
  // Starts as 1 x 1, so the 5 columns found after loading prove that the test's own plane was
  // refilled.
  TPicShow show(nullptr, &plane);
  QMenu* file = show.pGetMainMenu()->pGetButton(0)->menu();
  ASSERT_EQ(file, show.pGetFileMenu());
  // In the file menu, entry 0 saves and entry 1 loads.
  QAction* load = file->actions()[1];
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(path);
    load->trigger();
  }
  EXPECT_EQ(plane.getColumns(), 5);
  EXPECT_EQ(plane[1][2], 7.0f);
  // a host puts its own handler on the entry
  int hostLoads = 0;
  // The null receiver and slot remove every connection of this signal. Without that the show's own
  // handler would run as well and ask for a file that no answer is scripted for.
  QObject::disconnect(load, &QAction::triggered, nullptr, nullptr);
  QObject::connect(load, &QAction::triggered, [&] { ++hostLoads; });
  {
    vcl::TScriptedAnswers answers;  // no dialog expected
    load->trigger();
  }
  EXPECT_EQ(hostLoads, 1);
  // a cancelled dialog changes nothing; a file that cannot be read is shown as an error
  // and the view goes on with its plane
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
    file->actions()[0]->trigger();
  }
  const std::string saved = (qvtest::testDir() / "out.pf").string();
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(saved);
    file->actions()[0]->trigger();
  }
  Rastr::TFloatPicture back;
  back.readFile(saved.c_str(), true);
  EXPECT_EQ(back[1][2], 7.0f);
  // "Speichern unter..." into a folder without write permission says the reason, naming the
  // file (it said only the path and the code).
  const std::filesystem::path locked = qvtest::testDir() / "locked";
  std::filesystem::create_directory(locked);
  // Read and enter only: the folder can be listed, but no file can be created in it.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile((locked / "out.pf").string())
        .expectMessage("Die Datei '" + (locked / "out.pf").string() + "' kann nicht angelegt werden: im Ordner");
    file->actions()[0]->trigger();
  }
  // Gives the write permission back once the refused save is over, so that the folder can be
  // changed again.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  // A second show is needed here, because the load entry of the first one has lost its own
  // handler.
  TPicShow other(nullptr, &plane);
  const std::string broken = (qvtest::testDir() / "broken.pf").string();
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the load begins.
  std::ofstream(broken) << "no picture";
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(broken).expectMessage("0x");
    other.pGetFileMenu()->actions()[1]->trigger();
  }
  // A failed load must leave the plane at its old size, and once the error has been shown no error
  // code may stay behind.
  EXPECT_EQ(plane.getColumns(), 5);
  EXPECT_EQ(qv::getErrorCode(), 0u);
}

// A picture smaller than its view opens fitted, whether the plane comes before or after the
// view is shown; a large one opens at 1:1; a zoom the user chooses holds.
TEST_F(PicShow, ASmallPictureOpensFittedToItsView) {
  struct Case {
    const char* what;
    int lines, columns;
    bool planeFirst;  // the plane set before the view is shown
    bool fitted;
  } cases[] = {
      {"a 24 x 16 plane", 16, 24, true, true},
      {"a 24 x 91 projection", 91, 24, false, true},
      {"a 24 x 91 projection given to a shown view", 91, 24, true, true},
      {"a camera picture", 600, 800, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rastr::TPlaneI plane;
    plane.alloc(c.lines, c.columns);
    plane[c.lines / 2][c.columns / 2] = 9;
    TPicShow show(nullptr, c.planeFirst ? &plane : nullptr);
    // The three small planes have room in a view of 520 x 420, whereas 800 x 600 is larger in both
    // directions.
    show.resize(520, 420);
    show.show();
    // Handles the pending show and resize events, so the view has its real size before a late
    // plane arrives.
    QCoreApplication::processEvents();
    if (!c.planeFirst) show.vSetPlane(&plane);
    QCoreApplication::processEvents();
    TPictureShowForm& f = *show.pGetPictureShowForm();
    EXPECT_EQ(show.bGetFitToView(), c.fitted);
    if (c.fitted) {
      EXPECT_GT(f.iGetZoom(), 0);
      EXPECT_EQ(f.iGetZoom(), show.iFitZoom());
      if (c.columns == 24 && c.lines == 16)
        show.grab().save(QString::fromStdString(vcl::sScreenshotFile("picshow_small_plane_fitted.png")));
      // The user's 1:1 holds when the view changes.
      show.setZoomFactor(0);
      show.resize(600, 480);
      QCoreApplication::processEvents();
      EXPECT_EQ(f.iGetZoom(), 0);
    } else {
      EXPECT_EQ(f.iGetZoom(), 0);
    }
  }
}

// The picture information names the pixel type in words of the screen's language.
TEST_F(PicShow, TheInformationNamesThePixelTypeInWords) {
  Rastr::TPlaneI integers;
  // alloc takes lines before columns, but the text names the width first: 16 lines and 24 columns
  // read as "24 x 16".
  integers.alloc(16, 24);
  integers[3][4] = 7;
  Rastr::TRGBPicture colour;
  colour.alloc(2, 3);
  const struct {
    Rastr::TPlaneBasic* plane;
    const char* german;
    const char* english;
  } cases[] = {
      {&integers, "Pixeltyp: Ganzzahlen, 32 Bit\nGröße: 24 x 16 Pixel", "Pixel type: Integers, 32 bit\nSize: 24 x 16 Pixel"},
      {&colour, "Pixeltyp: Farbe RGB, 8 Bit je Kanal", "Pixel type: RGB colour, 8 bit per channel"},
  };
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const auto& c : cases) {
      // The show is built inside the loop over the languages, so that its texts are made in the
      // language under test.
      TPicShow show(nullptr, c.plane);
      vcl::TScriptedAnswers answers;
      answers.expectMessage(language == "de" ? c.german : c.english);
      show.pGetMenuAction(1, 3)->trigger();
      // Must be an ASSERT, because the next line reads element 0.
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      // cpGetPictypName returns the C++ class name; that name must not reach the message the user
      // sees.
      EXPECT_EQ(answers.vsRequests()[0].find("Rastr::"), std::string::npos) << answers.vsRequests()[0];
    }
  });
}

}  // namespace

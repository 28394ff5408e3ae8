// The image-plane view: items come back byte for byte until the plane changes; its display
// travels with the item but is no edit; changed planes are written in their item's format
// (float TIFF for ".tix").
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "QvTestSupport.h"
#include "TDataItemPicShowForm.h"
#include "TPlane.h"
#include "ItemViewTestUtil.h"
#include "SpecialFiles.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "qvutils_imgproc.h"

namespace {

using namespace itemtest;




template <class Plane>
std::string planeBytes(const std::string& name, int lines, int columns) {
  Plane p;
  p.alloc(lines, columns);
  for (int l = 0; l < lines; ++l)
    for (int c = 0; c < columns; ++c) p[l][c] = typename Plane::PixelType(l + c);
  const std::string path = file(name);
  p.writeFile(path.c_str(), true);
  return readFile(path);
}

std::string tixBytes(int lines, int columns) {
  QVIMAGEHANDLE h = nullptr;
  ulImage_CreateHandle(2, &h);
  ulImage_Alloc1(h, lines, columns, 0, 0);
  void** rows = nullptr;
  ulImage_GetLinePtrs(h, &rows);
  for (int l = 0; l < lines; ++l)
    for (int c = 0; c < columns; ++c) static_cast<float*>(rows[l])[c] = float(l * c);
  const std::string path = file("cam.tix");
  ulImage_WriteTiffFile(h, path.c_str(), 1);
  ulImage_DeleteHandle(&h);
  return readFile(path);
}


struct PlaneView : ::testing::Test {
  void SetUp() override {
    vcl::vEnsureTestApplication();
    view = std::make_unique<TDataItemPicShowForm>(nullptr, false);
    view->resize(400, 300);
    view->vInit();
  }
  std::unique_ptr<TDataItemPicShowForm> view;
};

TEST_F(PlaneView, UnchangedItemsComeBackAndDisplayChangesAreNoEdits) {
  const std::string pf = planeBytes<Rastr::TFloatPicture>("a.pf", 20, 30);
  setItem(*view, "Ebene", ".pf", pf);
  ASSERT_STREQ(view->pGetPicShow()->cpGetPictypName(), "Rastr::TFloatPicture");
  EXPECT_EQ(view->pGetPicShow()->iGetPalette(), 3);  // fresh settings of a float plane
  EXPECT_FALSE(view->bIsModified());
  EXPECT_EQ(getData(*view), pf);
  const std::string ini = getIni(*view);
  EXPECT_NE(ini.find("[PicShow/PicForm]"), std::string::npos);
  EXPECT_EQ(ini.find("[PicShow/Window]"), std::string::npos);
  EXPECT_EQ(ini.find("Width="), std::string::npos);
  EXPECT_NE(ini.find("Palette=1"), std::string::npos);

  // Palette and zoom only: no edit, the bytes stay, the settings carry what is shown.
  view->pGetPicShow()->setPalette(1);
  view->pGetPicShow()->setZoomFactor(3);
  EXPECT_FALSE(view->bIsModified());
  EXPECT_EQ(getData(*view), pf);
  const std::string shown = getIni(*view);
  EXPECT_NE(shown.find("Zoom=3"), std::string::npos) << shown;
  EXPECT_NE(shown, ini);

  // Stored settings come with the next item of the same type; the view is reused.
  TPicShow* show = view->pGetPicShow();
  setItem(*view, "Ebene", ".pf", pf, ini);
  EXPECT_EQ(view->pGetPicShow(), show);
  EXPECT_FALSE(view->bIsModified());
  // Another type replaces the picture view.
  const std::string puc = planeBytes<Rastr::TGreyPicture8>("b.puc", 10, 10);
  setItem(*view, "Grau", ".puc", puc);
  EXPECT_STREQ(view->pGetPicShow()->cpGetPictypName(), "Rastr::TGreyPicture8");
  EXPECT_EQ(getData(*view), puc);
}

TEST_F(PlaneView, EditedPlanesAreWrittenInTheirItemsFormat) {
  const std::string pf = planeBytes<Rastr::TFloatPicture>("a.pf", 20, 30);
  setItem(*view, "Ebene", ".pf", pf);
  // "Bild löschen" of the picture view, as the user clears the picture.
  view->pGetPicShow()->pGetMenuAction(1, 1)->trigger();
  EXPECT_TRUE(view->bIsModified());
  const std::string written = getData(*view);
  EXPECT_TRUE(written != pf);
  std::ofstream(file("back.pf"), std::ios::binary) << written;
  Rastr::TFloatPicture back;
  back.readFile(file("back.pf").c_str(), true);
  EXPECT_EQ(back.getLines(), 20);
  EXPECT_EQ(back[3][4], 0.0f);

  const std::string tix = tixBytes(12, 16);
  setItem(*view, "Kamera", ".tix", tix);
  EXPECT_STREQ(view->pGetPicShow()->cpGetPictypName(), "Rastr::TFloatPicture");
  EXPECT_EQ(getData(*view), tix);
  view->pGetPicShow()->pGetMenuAction(1, 1)->trigger();
  const std::string tiff = getData(*view);
  EXPECT_TRUE(tiff != tix);
  ASSERT_GE(tiff.size(), 4u);
  EXPECT_TRUE(tiff.compare(0, 4, std::string("II*\0", 4)) == 0 || tiff.compare(0, 4, std::string("MM\0*", 4)) == 0);
}

TEST_F(PlaneView, UnreadableItemsKeepTheirBytes) {
  const std::string pf = planeBytes<Rastr::TFloatPicture>("a.pf", 20, 30);
  setItem(*view, "Ebene", ".pf", pf);
  view->pGetPicShow()->pGetMenuAction(1, 1)->trigger();  // the previous plane is edited
  const std::string junk = "not a plane at all";
  {
    vcl::TScriptedAnswers answers;
    // The message names the item the user knows, not the view's temporary copy of it.
    answers.expectMessage("Das Element 'Kaputt.pf' kann nicht als Bildebene gelesen werden");
    setItem(*view, "Kaputt", ".pf", junk);
  }
  EXPECT_EQ(getData(*view), junk);  // never the previous plane

  setItem(*view, "Leer", ".pf", "");
  EXPECT_EQ(getData(*view), "");
}

TEST_F(PlaneView, ReadOnlyHidesTheLoadEntryAtOnce) {
  setItem(*view, "Ebene", ".pf", planeBytes<Rastr::TFloatPicture>("a.pf", 5, 5));
  QAction* load = view->pGetPicShow()->pGetMenuAction(0, 1);
  EXPECT_TRUE(load->isVisible());
  view->bSetReadOnly(true);
  EXPECT_FALSE(load->isVisible());
  view->pGetPicShow()->setPalette(1);
  EXPECT_FALSE(view->bIsModified());
}

TEST_F(PlaneView, LoadingAFileMakesItTheItemsContent) {
  setItem(*view, "Ebene", ".pf", planeBytes<Rastr::TFloatPicture>("a.pf", 5, 5));
  const std::string other = planeBytes<Rastr::TFloatPicture>("Neu.pf", 7, 9);
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(file("Neu.pf"));
  view->pGetPicShow()->pGetMenuAction(0, 1)->trigger();
  EXPECT_EQ(view->rName(), "Neu");
  EXPECT_TRUE(view->bIsModified());
  std::ofstream(file("out.pf"), std::ios::binary) << getData(*view);
  Rastr::TFloatPicture back;
  back.readFile(file("out.pf").c_str(), true);
  EXPECT_EQ(back.getColumns(), 9);
}

// A FIFO named like a plane, chosen to load: the view asked the utility library about it on
// the window's thread, which waited in open() for a writer for ever. It is refused at once,
// naming it, and the item stays as it was.
TEST_F(PlaneView, LoadingAFifoNamedLikeAPlaneIsRefusedAtOnce) {
  const std::string bytes = planeBytes<Rastr::TFloatPicture>("a.pf", 5, 5);
  setItem(*view, "Ebene", ".pf", bytes);
  const std::string fifo = file("x.pf");
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, fifo);
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(fifo).expectMessage("Die Datei '" + fifo + "' kann nicht geöffnet werden.");
  view->pGetPicShow()->pGetMenuAction(0, 1)->trigger();
  EXPECT_EQ(view->rName(), "Ebene");
  EXPECT_FALSE(view->bIsModified());
  EXPECT_EQ(getData(*view), bytes);
}

}  // namespace

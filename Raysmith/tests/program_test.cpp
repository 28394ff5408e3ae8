// The whole program: entry, main window on the demo configuration, a recent file opened
// and the window closed, as a user would.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidgetItemIterator>
#include <cctype>
#include <set>

#include "MainFixture.h"
#include "QVMemIniFile.h"
#include "RaysmithMain.h"
#include "SampleData.h"
#include "TImageRayDataForm.h"
#include "TPicShow.h"
#if __has_include("TQVRDataContainerForm.h")
#define RAYSMITH_ITEM_PAGES 1
#include "TDataItemControl.h"
#include "TDataItemForm.h"
#include "TQVRDataContainerForm.h"
#endif
#include "TGyraResultForm.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"

namespace {

// Colours in the top band of a picture (the menu bar's texts give several).
size_t colours(const QImage& image, int rows) {
  std::set<QRgb> seen;
  for (int y = 0; y < std::min(rows, image.height()); ++y)
    for (int x = 0; x < std::min(400, image.width()); ++x) seen.insert(image.pixel(x, y));
  return seen.size();
}

TEST(RaysmithProgram, OpensTheSampleFromTheRecentFilesAndWritesTheListBack) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  bool ran = false;
  std::string caption;
  bool conversions = false;
  int height = 0, x = -1, y = -1;
  QImage mainPicture, resultPicture;
  char arg0[] = "Raysmith", arg1[] = "-g";
  char* argv[] = {arg0, arg1, nullptr};
  const int result = iRaysmithMain(2, argv, [&](TRudariridMainform& f) {
    ran = true;
    height = f.height();
    x = f.x();
    y = f.y();
    {
      vcl::TScriptedAnswers answers;
      answers.expectModal<TGyraResultForm>([&](TGyraResultForm& r) {
        resultPicture = r.grab().toImage();
        r.grab().save(QString::fromStdString(vcl::sScreenshotFile("raysmith_result_window.png")));
        r.btOk->click();
      });
      f.Datei1Click();
      f.miMRUClick();
      f.vMRUItems[0]->trigger();
    }
    caption = f.windowTitle().toStdString();
    mainPicture = f.grab().toImage();
    mainPicture.save(QString::fromStdString(vcl::sScreenshotFile("raysmith_main_window.png")));
    // Under a real X server (xvfb-run with QT_QPA_PLATFORM=xcb) this is the whole screen.
    QElapsedTimer waited;
    waited.start();
    while (f.windowHandle() && !f.windowHandle()->isExposed() && waited.elapsed() < 2000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (QScreen* screen = QGuiApplication::primaryScreen())
      screen->grabWindow(0).save(QString::fromStdString(vcl::sScreenshotFile("raysmith_screen.png")));
    f.Konvertieren1Click();
    conversions = f.ASAPDIS1->isEnabled() && f.Lvk1->isEnabled() && f.miTM25->isEnabled();
    f.close();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(height, TRudariridMainform::kHeight);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(caption, "Konvertierung von Strahlendateien: " + demo.container);  // the path as it is
  EXPECT_TRUE(conversions);
  EXPECT_EQ(mainPicture.height(), TRudariridMainform::kHeight);
  EXPECT_GT(colours(mainPicture, 25), 3u);  // the menu bar is drawn
  EXPECT_GT(colours(resultPicture, resultPicture.height()), 3u);
  QVMemIniFile config(demo.config);
  EXPECT_EQ(config.iReadInteger("MRU", "Number", 0), 1);
  EXPECT_EQ(config.sReadString("MRU", "0", ""), demo.container);
  // The option was only read, not changed: it is not written.
  EXPECT_FALSE(config.bValueExists("Options", "QVRParam2GlobalParam"));
}

#ifdef RAYSMITH_ITEM_PAGES
// The sample as a user opens it: its pictures show in the "Zusatzdaten" page with the same
// views as in the viewer (not a stand-in line), and its image rays at a readable size.
TEST(RaysmithProgram, TheResultWindowShowsTheSamplesPicturesAndImageRays) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  qvsample::addSampleItems(demo.container);
  std::string pngView, planeView;
  QSize rayPicture, rayRoom;
  char arg0[] = "Raysmith", arg1[] = "-g";
  char* argv[] = {arg0, arg1, nullptr};
  const int result = iRaysmithMain(2, argv, [&](TRudariridMainform& f) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& r) {
      r.resize(1000, 760);
      QCoreApplication::processEvents();
      auto shot = [&](QWidget* sheet, const char* file) {
        r.PageControl1->setCurrentWidget(sheet);
        QCoreApplication::processEvents();
        r.grab().save(QString::fromStdString(vcl::sScreenshotFile(file)));
      };
      ASSERT_TRUE(r.PageControl1->isTabVisible(r.PageControl1->indexOf(r.tsDataContainer)));
      auto* page = r.findChild<TQVRDataContainerForm*>();
      ASSERT_NE(page, nullptr);
      r.PageControl1->setCurrentWidget(r.tsDataContainer);
      auto select = [&](const char* caption) -> std::string {
        for (QTreeWidgetItemIterator it(page->TreeView1); *it; ++it)
          if ((*it)->text(0).toStdString() == caption) {
            page->TreeView1->setCurrentItem(*it);
            QCoreApplication::processEvents();
            TDataItemControl* v = page->pItemForm()->pCurrentView();
            return v ? v->metaObject()->className() : std::string("none");
          }
        return "missing";
      };
      pngView = select("Farbverlauf (.png)");
      shot(r.tsDataContainer, "raysmith_result_png_item.png");
      planeView = select("Ebene (.pf)");
      shot(r.tsDataContainer, "raysmith_result_plane_item.png");
      r.PageControl1->setCurrentWidget(r.tsRayData);
      QCoreApplication::processEvents();
      r.pGetImageRayData()->Timer1Timer();
      QCoreApplication::processEvents();
      TPictureShowForm* picture = r.pGetImageRayData()->pGetPicShow()->pGetPictureShowForm();
      rayPicture = picture->size();
      rayRoom = picture->parentWidget()->size();
      shot(r.tsRayData, "raysmith_result_image_rays.png");
      r.btOk->click();
    });
    f.Datei1Click();
    f.miMRUClick();
    f.vMRUItems[0]->trigger();
    f.close();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(pngView, "TDataItemImageForm");
  EXPECT_EQ(planeView, "TDataItemPicShowForm");
  // The 50 x 40 plane of the sample fills its room, not a 35 x 28 stamp in it.
  EXPECT_TRUE(rayPicture.width() * 1.415 > rayRoom.width() || rayPicture.height() * 1.415 > rayRoom.height())
      << rayPicture.width() << "x" << rayPicture.height() << " in " << rayRoom.width() << "x" << rayRoom.height();
  EXPECT_GT(rayPicture.width(), 4 * 50);
  EXPECT_LE(rayPicture.width(), rayRoom.width());
  EXPECT_LE(rayPicture.height(), rayRoom.height());
}

#endif

}  // namespace

// The preview builders on real files: LIDs and containers as polar plots (with a blocking
// container open that is cancelled), planes and camera images in grey.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "PreviewTestData.h"
#include "SampleData.h"
#include "TPlane.h"
#include "TPreviewBuilders.h"
#include "TestEnvironment.h"
#include "qvutils_files.h"
#include "qvutils_imgproc.h"

namespace {

using previewtest::countNear;

using namespace std::chrono_literals;

std::string file(const std::string& name) { return (qvtest::testDir() / name).string(); }


TEST(GyraFilesPreview, AcceptsContainersAndLidsByExtension) {
  TGyraFilesPreview b;
  for (const char* p : {"/a/Messung.QVR", "x.qvr", "x.Qvl"}) EXPECT_TRUE(b.bAccepts(p)) << p;
  for (const char* p : {"x.qvrx", "x.pf", "qvr", "x.qv"}) EXPECT_FALSE(b.bAccepts(p)) << p;
}

TEST(GyraFilesPreview, LidFileBecomesAPlotAndBrokenOnesGiveNothing) {
  previewtest::vEnsureGuiApplication();
  const std::string lid = file("lamp.QVL");
  previewtest::writeSidedLid(lid);
  TGyraFilesPreview b;
  QImage picture;
  ASSERT_EQ(b.iShow(lid, picture, QSize(108, 100)), 0);
  EXPECT_EQ(picture.size(), QSize(100, 100));
  EXPECT_GT(countNear(picture, Qt::red), 0);

  const std::string empty = file("empty.qvl");
  std::ofstream(empty) << "[Lampe]\r\nAnzahl=1\r\n";
  QImage none;
  EXPECT_NE(b.iShow(empty, none, QSize(100, 100)), 0);
  EXPECT_TRUE(none.isNull());
  EXPECT_NE(b.iShow(file("missing.qvl"), none, QSize(100, 100)), 0);
}

TEST(GyraFilesPreview, ContainerHeaderLidBecomesAPlot) {
  previewtest::vEnsureGuiApplication();
  const std::string path = file("sample.qvr");
  qvsample::writeSampleContainer(path);
  TGyraFilesPreview b;
  ASSERT_TRUE(b.bIsBound());
  QImage picture;
  ASSERT_EQ(b.iShow(path, picture, QSize(200, 200)), 0);
  // A rotationally symmetric LID: the last plane drawn (green) covers the others.
  EXPECT_GT(countNear(picture, QColor(0, 128, 0)), 0);
  QImage none;
  std::ofstream(file("junk.qvr")) << "not a container";
  EXPECT_NE(b.iShow(file("junk.qvr"), none, QSize(200, 200)), 0);
}

TEST(GyraFilesPreview, AbortCancelsTheOpenOfTheHandleBeingRead) {
  const QVRAYFILE_FUNC t = previewtest::BlockingLibrary::table();
  TGyraFilesPreview b(&t);
  b.vAbort();  // nothing being opened: no call
  EXPECT_EQ(previewtest::BlockingLibrary::aborted, 0u);
  int result = -1;
  QImage picture;
  std::thread worker([&] { result = b.iShow("/x/big.qvr", picture, QSize(100, 100)); });
  {
    std::unique_lock<std::mutex> lock(previewtest::BlockingLibrary::m);
    ASSERT_TRUE(previewtest::BlockingLibrary::cv.wait_for(lock, 5s, [] { return previewtest::BlockingLibrary::opening != 0; }));
  }
  b.vAbort();
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(previewtest::BlockingLibrary::aborted, previewtest::BlockingLibrary::opening);
  EXPECT_EQ(previewtest::BlockingLibrary::released, 1);
  EXPECT_TRUE(picture.isNull());
}

// A grey plane of lines x columns with a bright right half.
void writePlane(const std::string& path, int lines, int columns) {
  Rastr::TFloatPicture p(lines, columns);
  for (int l = 0; l < lines; ++l)
    for (int c = 0; c < columns; ++c) p[l][c] = c < columns / 2 ? 1.0f : 1000.0f;
  p.writeFile(path.c_str(), true);
}

TEST(VRCFilesPreview, PlanesAndCameraImagesAreFittedAndScaled) {
  TVRCFilesPreview b;
  for (const char* p : {"a.TIX", "a.pf", "a.puc", "a.pus", "a.pcf"}) EXPECT_TRUE(b.bAccepts(p)) << p;
  for (const char* p : {"a.pi", "a.qvr", "a.tif"}) EXPECT_FALSE(b.bAccepts(p)) << p;

  const std::string plane = file("wide.pf");
  writePlane(plane, 500, 1000);
  QImage picture;
  ASSERT_EQ(b.iShow(plane, picture, QSize(108, 108)), 0);
  EXPECT_EQ(picture.size(), QSize(108, 54));
  EXPECT_EQ(b.iGetMode(), 3);
  // Right half bright, left half dark (three decades below the maximum: black).
  EXPECT_GT(qGray(picture.pixel(100, 27)), 200);
  EXPECT_LT(qGray(picture.pixel(5, 27)), 30);
  // Linear: the same picture drawn again at once.
  const QImage lin = b.imgSetMode(1);
  EXPECT_EQ(b.iGetMode(), 1);
  EXPECT_EQ(lin.size(), picture.size());
  EXPECT_LT(qGray(lin.pixel(5, 27)), 5);

  // A small plane is not enlarged; a ".tix" reads as a float TIFF.
  QVIMAGEHANDLE h = nullptr;
  ASSERT_EQ(ulImage_CreateHandle(2, &h), 0u);
  ASSERT_EQ(ulImage_Alloc1(h, 20, 30, 0, 0), 0u);
  const std::string tix = file("cam.tix");
  ASSERT_EQ(ulImage_WriteTiffFile(h, tix.c_str(), 1), 0u);
  ulImage_DeleteHandle(&h);
  QImage small;
  ASSERT_EQ(b.iShow(tix, small, QSize(108, 108)), 0);
  EXPECT_EQ(small.size(), QSize(30, 20));

  std::ofstream(file("bad.pf")) << "nonsense";
  QImage none;
  EXPECT_NE(b.iShow(file("bad.pf"), none, QSize(108, 108)), 0);
  EXPECT_NE(b.iShow(file("missing.tix"), none, QSize(108, 108)), 0);
}

}  // namespace

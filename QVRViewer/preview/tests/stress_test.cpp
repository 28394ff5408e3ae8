// Rapid selections while a container open blocks, and closing the dialog during such an
// open. Run under AddressSanitizer by the test command (label "asan").
#include <gtest/gtest.h>

#include <QFileDialog>
#include <chrono>

#include "PreviewTestData.h"
#include "SpecialFiles.h"
#include "TInfoOpen.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace {

std::string file(const std::string& name) { return (qvtest::testDir() / name).string(); }

std::vector<std::unique_ptr<TPreviewBuilder>> blockingBuilders(const QVRAYFILE_FUNC& table) {
  std::vector<std::unique_ptr<TPreviewBuilder>> b;
  b.push_back(std::make_unique<TGyraFilesPreview>(&table));
  b.push_back(std::make_unique<TVRCFilesPreview>());
  return b;
}

bool waitOpening() {
  using L = previewtest::BlockingLibrary;
  std::unique_lock<std::mutex> lock(L::m);
  return L::cv.wait_for(lock, std::chrono::seconds(5), [] { return L::opening != 0 && L::aborted != L::opening; });
}

TEST(InfoOpenStress, RapidSelectionsEndOnTheLastFile) {
  vcl::vEnsureTestApplication();
  const QVRAYFILE_FUNC table = previewtest::BlockingLibrary::table();
  std::vector<std::string> lids;
  for (int i = 0; i < 5; ++i) {
    lids.push_back(file("lamp" + std::to_string(i) + ".qvl"));
    previewtest::writeSidedLid(lids.back());
  }
  TInfoOpen d(nullptr, blockingBuilders(table));
  d.pGetDialog();
  d.DoSelectionChange(QString::fromStdString(file("big.qvr")));
  ASSERT_TRUE(waitOpening());
  for (int i = 0; i < 10; ++i) d.DoSelectionChange(QString::fromStdString(i % 2 ? lids[size_t(i / 2)] : file("big.qvr")));
  d.DoSelectionChange(QString::fromStdString(lids.back()));
  ASSERT_TRUE(d.rGetGenerator().bWaitIdle(10000));
  QImage picture;
  std::string path;
  ASSERT_TRUE(d.rGetGenerator().bTakePicture(picture, nullptr, &path));
  EXPECT_EQ(path, lids.back());
  EXPECT_FALSE(picture.isNull());
}

TEST(InfoOpenStress, ClosingDuringAnOpenCancelsIt) {
  vcl::vEnsureTestApplication();
  const QVRAYFILE_FUNC table = previewtest::BlockingLibrary::table();
  {
    TInfoOpen d(nullptr, blockingBuilders(table));
    d.pGetDialog();
    d.DoSelectionChange(QString::fromStdString(file("big.qvr")));
    ASSERT_TRUE(waitOpening());
  }
  std::lock_guard<std::mutex> lock(previewtest::BlockingLibrary::m);
  EXPECT_EQ(previewtest::BlockingLibrary::aborted, previewtest::BlockingLibrary::opening);
  EXPECT_EQ(previewtest::BlockingLibrary::released, 1);
}

// FIFOs named like image planes in the dialog's folder: the preview thread asked the plane
// library about one and waited in open() for a writer that never came, and closing the
// dialog then waited for that thread for ever. Now no preview is built, the thread is idle
// at once and the dialog closes at once.
TEST(InfoOpenStress, FifosNamedLikePlanesNeitherHoldThePreviewNorTheClosing) {
  vcl::vEnsureTestApplication();
  for (const char* name : {"x.pf", "x.puc", "x.pus", "x.pcf"}) {
    SCOPED_TRACE(name);
    const std::string fifo = file(name);
    qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, fifo);
    const auto start = std::chrono::steady_clock::now();
    {
      TInfoOpen d;
      d.pGetDialog()->setDirectory(QString::fromStdString(qvtest::testDir().string()));
      d.DoSelectionChange(QString::fromStdString(fifo));
      EXPECT_TRUE(d.rGetGenerator().bWaitIdle(5000));
      EXPECT_FALSE(d.rGetGenerator().bIsReady());
    }
    // Generous for a loaded machine; a blocked preview never ends at all.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

}  // namespace

// The preview thread with fake builders: hand-over, abort and restart, stop during a
// build. No widgets; these tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "SpecialFiles.h"
#include "TPreviewGenerator.h"
#include "TestEnvironment.h"

namespace {

using namespace std::chrono_literals;

// Builds a picture whose width tells the file's number ("f7.fake" -> 7 pixels); a path
// containing "block" waits until aborted.
class FakeBuilder : public TPreviewBuilder {
 public:
  bool bAccepts(const std::string& path) const override { return sLowerExtension(path) == ".fake"; }
  int iShow(const std::string& path, QImage& picture, QSize target) override {
    {
      std::unique_lock<std::mutex> lock(m);
      ++shows;
      lastTarget = target;
      if (path.find("block") != std::string::npos) {
        blocked = true;
        changed.notify_all();
        // Bounded: a missing abort fails the test instead of hanging it.
        if (!changed.wait_for(lock, 5s, [&] { return aborted; })) return 2;
        aborted = false;
        blocked = false;
        ++cancelled;
        return 1;
      }
    }
    const size_t at = path.find_last_of('/');
    const int n = std::stoi(path.substr(at + 2));
    picture = QImage(n, 1, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return 0;
  }
  void vAbort() override {
    std::lock_guard<std::mutex> lock(m);
    if (blocked) aborted = true;
    ++aborts;
    changed.notify_all();
  }
  bool waitBlocked() {
    std::unique_lock<std::mutex> lock(m);
    return changed.wait_for(lock, 5s, [&] { return blocked; });
  }

  std::mutex m;
  std::condition_variable changed;
  bool blocked = false, aborted = false;
  int shows = 0, cancelled = 0, aborts = 0;
  QSize lastTarget;
};

struct Generator {
  Generator() {
    std::vector<std::unique_ptr<TPreviewBuilder>> b;
    b.push_back(std::make_unique<FakeBuilder>());
    fake = static_cast<FakeBuilder*>(b.back().get());
    gen = std::make_unique<TPreviewGenerator>(std::move(b));
  }
  FakeBuilder* fake;
  std::unique_ptr<TPreviewGenerator> gen;
};

TEST(PreviewGenerator, HandsOverTheLatestSelectionOnly) {
  Generator g;
  g.gen->vSetTargetSize(QSize(108, 100));
  g.gen->vSetPendingPath("/x/block.fake");
  ASSERT_TRUE(g.fake->waitBlocked());
  // Ten selections while the first build waits: the last one's picture comes out.
  for (int i = 1; i <= 10; ++i) g.gen->vSetPendingPath("/x/f" + std::to_string(i) + ".fake");
  ASSERT_TRUE(g.gen->bWaitIdle(5000));
  QImage picture;
  int builder = -2;
  std::string path;
  ASSERT_TRUE(g.gen->bTakePicture(picture, &builder, &path));
  EXPECT_EQ(picture.width(), 10);
  EXPECT_EQ(builder, 0);
  EXPECT_EQ(path, "/x/f10.fake");
  EXPECT_FALSE(g.gen->bTakePicture(picture));  // taken once
  std::lock_guard<std::mutex> lock(g.fake->m);
  EXPECT_EQ(g.fake->cancelled, 1);
  EXPECT_EQ(g.fake->lastTarget, QSize(108, 100));
  // The burst collapses: the blocked build, then at most a few of the ten.
  EXPECT_LT(g.fake->shows, 11);
}

TEST(PreviewGenerator, BackslashesBecomeSlashesAndUnknownFilesGiveNothing) {
  Generator g;
  g.gen->vSetPendingPath("C:\\data\\f3.fake");
  ASSERT_TRUE(g.gen->bWaitIdle(5000));
  QImage picture;
  std::string path;
  ASSERT_TRUE(g.gen->bTakePicture(picture, nullptr, &path));
  EXPECT_EQ(picture.width(), 3);
  g.gen->vSetPendingPath("/x/unknown.xyz");
  ASSERT_TRUE(g.gen->bWaitIdle(5000));
  EXPECT_FALSE(g.gen->bIsReady());
  EXPECT_EQ(g.gen->iBuildsStarted(), 2);
}

// Pictures shown as they are come from regular files only: a FIFO named like a picture
// blocked the preview thread, and the open dialog waiting for it, for ever.
TEST(PreviewGenerator, DirectPicturesOnlyFromRegularFiles) {
  Generator g;
  const std::string bmp = (qvtest::testDir() / "p.bmp").string();
  QImage(6, 4, QImage::Format_RGB32).save(QString::fromStdString(bmp), "BMP");
  g.gen->vSetPendingPath(bmp);
  ASSERT_TRUE(g.gen->bWaitIdle(5000));
  QImage picture;
  ASSERT_TRUE(g.gen->bTakePicture(picture));
  EXPECT_EQ(picture.size(), QSize(6, 4));
  for (const auto& k : qvtest::specialKinds()) {
    const std::string p = (qvtest::testDir() / (std::string(k.word) + ".jpg")).string();
    qvtest::makeSpecialFile(k.kind, p);
    g.gen->vSetPendingPath(p);
    ASSERT_TRUE(g.gen->bWaitIdle(5000)) << k.word;
    EXPECT_FALSE(g.gen->bIsReady()) << k.word;
  }
}

TEST(PreviewGenerator, SwitchedOffBuildsNothingAndOnAgainRebuilds) {
  Generator g;
  g.gen->vSetEnabled(false);
  g.gen->vSetPendingPath("/x/f4.fake");
  ASSERT_TRUE(g.gen->bWaitIdle(5000));
  EXPECT_FALSE(g.gen->bIsReady());
  g.gen->vSetEnabled(true);
  ASSERT_TRUE(g.gen->bWaitIdle(5000));
  QImage picture;
  ASSERT_TRUE(g.gen->bTakePicture(picture));
  EXPECT_EQ(picture.width(), 4);
}

TEST(PreviewGenerator, StoppingDuringABuildAbortsItAndJoins) {
  Generator g;
  g.gen->vSetPendingPath("/x/block.fake");
  ASSERT_TRUE(g.fake->waitBlocked());
  g.gen->vStop();
  ASSERT_TRUE(g.gen->bWaitIdle(5000));
  EXPECT_FALSE(g.gen->bIsRunning());
  {
    std::lock_guard<std::mutex> lock(g.fake->m);
    EXPECT_EQ(g.fake->cancelled, 1);
  }
  g.gen.reset();  // joins; the builders go after the thread
}

TEST(PreviewGenerator, DestroyedWhileBlockedWithoutStop) {
  Generator g;
  g.gen->vSetPendingPath("/x/block.fake");
  ASSERT_TRUE(g.fake->waitBlocked());
  const auto t0 = std::chrono::steady_clock::now();
  g.gen.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 4s);
}

}  // namespace

// Replacing files: permissions under parallel saves, saves through links, syncs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

size_t entries(const fs::path& dir) { return size_t(std::distance(fs::directory_iterator(dir), {})); }

// Puts the process umask back whatever the test does.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t m) : _old(::umask(m)) {}
  ~UmaskGuard() { ::umask(_old); }

 private:
  mode_t _old;
};

// Reads the umask without setting it (setting it would race with the savers).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8));
  ADD_FAILURE() << "no Umask line in /proc/self/status";
  return 0;
}

TEST(AtomicFile, ParallelSavesLeaveTheUmaskAndFollowIt) {
  const fs::path dir = qvtest::testDir() / "saves";
  fs::create_directories(dir);
  UmaskGuard mask(027);
  fs::path kept = dir / "kept.ini";
  qv::writeFileAtomically(kept.string(), "old");
  fs::permissions(kept, fs::perms(0604));

  // Threads save new files and replace one while the main thread keeps checking the
  // umask: it never leaves 027.
  std::atomic<int> running{4};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        qv::writeFileAtomically((dir / ("new" + std::to_string(t) + "_" + std::to_string(i))).string(), "x");
        if (t == 0) qv::writeFileAtomically(kept.string(), "new" + std::to_string(i));
      }
      --running;
    });
  bool umaskChanged = false;
  while (running.load() > 0) umaskChanged |= currentUmask() != 027;
  for (auto& th : threads) th.join();
  EXPECT_FALSE(umaskChanged);
  EXPECT_EQ(currentUmask(), mode_t(027));
  EXPECT_EQ(modeOf(dir / "new3_49"), mode_t(0640));  // 0666 minus the umask
  EXPECT_EQ(modeOf(kept), mode_t(0604));              // a replaced file keeps its mode
  EXPECT_EQ(qv::readWholeFile(kept.string()), "new49");
  EXPECT_EQ(entries(dir), 201u);  // no temporary file left
}

TEST(AtomicFile, SaveThroughALinkReplacesTheLinksTarget) {
  const fs::path dir = qvtest::testDir() / "links";
  fs::create_directories(dir / "shared");
  const fs::path real = dir / "shared" / "Raysmith.ini";
  qv::writeFileAtomically(real.string(), "old");
  fs::create_symlink("shared/Raysmith.ini", dir / "link.ini");  // relative link
  fs::create_symlink(dir / "link.ini", dir / "link2.ini");      // a link to the link

  qv::writeFileAtomically((dir / "link2.ini").string(), "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link2.ini"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(qv::readWholeFile(real.string()), "new");
  EXPECT_EQ(entries(dir / "shared"), 1u);

  // A dangling link gets its target made; links that go round are refused.
  fs::create_symlink("made.ini", dir / "dangling.ini");
  qv::writeFileAtomically((dir / "dangling.ini").string(), "made");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
  EXPECT_EQ(qv::readWholeFile((dir / "made.ini").string()), "made");
  fs::create_symlink("loopB", dir / "loopA");
  fs::create_symlink("loopA", dir / "loopB");
  EXPECT_EQ(qvtest::errorCode([&] { qv::writeFileAtomically((dir / "loopA").string(), "x"); }), 0x3500000u);
}

std::mutex gSyncedMutex;
std::vector<std::string> gSynced;

TEST(AtomicFile, CommitSyncsTheFileBeforeTheRenameAndTheFolderAfter) {
  const fs::path dir = qvtest::testDir();
  {
    std::lock_guard<std::mutex> lock(gSyncedMutex);
    gSynced.clear();
  }
  qv::TSyncObserverGuard guard([](const std::string& p) {
    std::lock_guard<std::mutex> lock(gSyncedMutex);
    gSynced.push_back(p);
  });
  std::string temp;
  {
    qv::TAtomicFile f((dir / "m.dat").string());
    temp = f.tempPath();
    f.commit(true);
  }
  {
    qv::TAtomicFile f((dir / "r.dat").string());
    f.commit(false);  // regenerable: no sync
  }
  std::lock_guard<std::mutex> lock(gSyncedMutex);
  EXPECT_EQ(gSynced, (std::vector<std::string>{temp, dir.string()}));
}

}  // namespace

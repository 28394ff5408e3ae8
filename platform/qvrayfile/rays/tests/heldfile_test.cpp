// A container handle reads the file it opened, never its name again: its rays, its rotated
// copies and its LID run come from that file after another program replaced it, a copy of a
// file another program wrote into is refused, and a save holds the very file it renamed
// into place.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "QvTestSupport.h"
#include "RaysFixture.h"
#include "SpecialFiles.h"
#include "TLanguage.h"

namespace fs = std::filesystem;

namespace {

uint32_t recordsEnd(const std::string& bytes) {
  uint32_t v = 0;
  if (bytes.size() >= 12) std::memcpy(&v, bytes.data() + 8, 4);
  return v;
}

class HeldContainer : public raystest::RaysFixture {
 protected:
  void SetUp() override {
    RaysFixture::SetUp();
    TLanguage::setEnglisch();
    // What the handle read, kept under another name, opened by a handle of its own.
    reference = (dir / "ours.qvr").string();
    fs::copy_file(path, reference);
    ASSERT_EQ(t.ulCreateHandle(&ours), 0u);
    ASSERT_EQ(t.ulOpenFile(ours, reference.c_str()), 0u) << lastError();
  }
  void TearDown() override {
    if (ours) t.ulDeleteHandle(&ours);
    TLanguage::setDeutsch();
    RaysFixture::TearDown();
  }
  // Another program puts its own container (other records, other positions) at the name.
  void replaceByTheirs() {
    const std::string theirs = (dir / "theirs.qvr").string();
    writeContainer(theirs, 5, 3);
    ASSERT_EQ(qvtest::runProgram({"/bin/mv", theirs, path}).exitCode, 0);
    ASSERT_NE(qvtest::fileBytes(path), qvtest::fileBytes(reference));
  }
  // Polls entry 0x10c of handle until its LID run ends, then gives the LID (bounded).
  std::vector<float> lidOf(QVRHANDLE handle) {
    EXPECT_EQ(t.ulLidSetResolution(handle, 30, 20), 0u);
    EXPECT_EQ(t.ulLidStart(handle), 0u) << lastError();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint8_t running = 1;
    while (running && std::chrono::steady_clock::now() < end) {
      EXPECT_EQ(t.ulLidIsRunning(handle, &running), 0u);
      std::this_thread::yield();
    }
    EXPECT_EQ(running, 0);
    const QVRLidGrid grid = kQVRLidGrid(30, 20);
    std::vector<float> c(grid.nC), g(grid.nG), v(grid.nC * grid.nG);
    EXPECT_EQ(t.ulLidGenGetLidData(handle, c.data(), g.data(), v.data()), 0u) << lastError();
    return v;
  }

  std::string reference;
  QVRHANDLE ours = 0;
};

// After another program replaced the open container, the handle's records, rays, rotated
// copies and LID are those of the file it opened: exactly those of a handle on that file's
// copy.
TEST_F(HeldContainer, TheHandleReadsTheFileItOpenedAfterAnotherProgramReplacedIt) {
  // h has made its ray state (its reader) before the replacement; late opened the file as
  // well, but reads its records only afterwards.
  uint64_t rays = 0;
  ASSERT_EQ(t.ulGetNumberRays(h, &rays), 0u);
  QVRHANDLE late = 0;
  ASSERT_EQ(t.ulCreateHandle(&late), 0u);
  ASSERT_EQ(t.ulOpenFile(late, path.c_str()), 0u) << lastError();
  ASSERT_NO_FATAL_FAILURE(replaceByTheirs());
  EXPECT_EQ(lidOf(h), lidOf(ours));
  uint32_t n = 0, m = 0;
  ASSERT_EQ(t.ulGetNumberImages(late, &n), 0u) << lastError();
  ASSERT_EQ(t.ulGetNumberImages(ours, &m), 0u);
  EXPECT_EQ(n, 12u);
  EXPECT_EQ(n, m);
  for (uint32_t i = 0; i < n; ++i) {
    float theta = 0, want = 0;
    uint32_t count = 0, wantCount = 0;
    ASSERT_EQ(t.ulGetImagePosition(late, i, nullptr, &theta, nullptr, nullptr, nullptr, &count), 0u) << lastError();
    ASSERT_EQ(t.ulGetImagePosition(ours, i, nullptr, &want, nullptr, nullptr, nullptr, &wantCount), 0u);
    EXPECT_EQ(theta, want) << i;
    EXPECT_EQ(count, wantCount) << i;
    std::vector<float> x(count), dx(count), wx(count), wdx(count);
    uint32_t got = 0, wantGot = 0;
    ASSERT_EQ(t.ulGetRays(late, i, 1, 0, 0, count, &got, x.data(), nullptr, nullptr, dx.data(), nullptr, nullptr,
                          nullptr, nullptr, nullptr, 0),
              0u)
        << lastError();
    ASSERT_EQ(t.ulGetRays(ours, i, 1, 0, 0, count, &wantGot, wx.data(), nullptr, nullptr, wdx.data(), nullptr,
                          nullptr, nullptr, nullptr, nullptr, 0),
              0u);
    EXPECT_EQ(got, wantGot);
    EXPECT_EQ(x, wx);
    EXPECT_EQ(dx, wdx);
  }
  // A rotated copy: the angles are patched at the positions of the records copied.
  const std::string mine = (dir / "turned.qvr").string(), want = (dir / "turned_ours.qvr").string();
  ASSERT_EQ(t.ulSaveFileRotatedY180(late, mine.c_str(), 1), 0u) << lastError();
  ASSERT_EQ(t.ulSaveFileRotatedY180(ours, want.c_str(), 1), 0u) << lastError();
  const std::string a = qvtest::fileBytes(mine), b = qvtest::fileBytes(want);
  ASSERT_EQ(recordsEnd(a), recordsEnd(b));
  EXPECT_TRUE(a.substr(0, recordsEnd(a)) == b.substr(0, recordsEnd(b)));
  t.ulDeleteHandle(&late);
}

// A container another program wrote into since the handle opened it no longer holds the records
// the handle read: a copy of it (a save under another name, a rotated copy) is refused naming
// the file, and no file is made; a save onto it is refused as well.
TEST_F(HeldContainer, ACopyOfAFileAnotherProgramWroteIntoIsRefused) {
  ASSERT_TRUE(qvtest::anotherProgramWritesInto(path, 40, std::string(22, 'Z')));
  const std::string theirs = qvtest::fileBytes(path);
  const std::string copy = (dir / "copy.qvr").string();
  const std::string written = "Another program has changed the file '" + path + "' (written into it)";
  struct {
    const char* what;
    std::function<uint32_t()> save;
  } saves[] = {{"saved under another name", [&] { return t.ulSaveFile(h, copy.c_str(), 1); }},
               {"rotated copy", [&] { return t.ulSaveFileRotatedZ(h, copy.c_str(), 1, 1); }}};
  for (const auto& s : saves) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.save(), 0x3500000u);
    EXPECT_NE(lastError().find(written), std::string::npos) << lastError();
    EXPECT_FALSE(fs::exists(copy));
  }
  EXPECT_EQ(t.ulSaveFile(h, nullptr, 1), 0x3500000u);
  EXPECT_NE(lastError().find("File '" + path + "' is not written: another program has changed it"), std::string::npos)
      << lastError();
  EXPECT_EQ(qvtest::fileBytes(path), theirs);
}

// Where the save's folder reaches the disk, another program puts its version at the name at
// once: the handle holds the file it saved, not theirs, so its next save onto the name is
// refused and their file stays.
std::string gFolder, gTheirs, gName;
void replaceAtFolderSync(const std::string& synced) {
  if (synced != gFolder || gTheirs.empty()) return;
  const std::string theirs = gTheirs;
  gTheirs.clear();
  EXPECT_EQ(qvtest::runProgram({"/bin/cp", theirs, gName + ".new"}).exitCode, 0);
  EXPECT_EQ(qvtest::runProgram({"/bin/mv", gName + ".new", gName}).exitCode, 0);
}

TEST_F(HeldContainer, ASaveHoldsTheFileItRenamedIntoPlace) {
  gName = path;
  gFolder = qv::sFolderOf(path);
  gTheirs = (dir / "theirs.qvr").string();
  writeContainer(gTheirs, 5, 3);
  const std::string theirs = qvtest::fileBytes(gTheirs);
  {
    const qv::TSyncObserverGuard observer(replaceAtFolderSync);
    ASSERT_EQ(t.ulSaveFile(h, nullptr, 1), 0u) << lastError();
  }
  ASSERT_TRUE(gTheirs.empty());  // they came right after the rename
  ASSERT_EQ(qvtest::fileBytes(path), theirs);
  EXPECT_EQ(t.ulSaveFile(h, nullptr, 1), 0x3500000u);
  EXPECT_NE(lastError().find("File '" + path + "' is not written: another program has changed it (replaced"),
            std::string::npos)
      << lastError();
  EXPECT_EQ(qvtest::fileBytes(path), theirs);
  // This version is still there to be saved under another name.
  const std::string copy = (dir / "copy.qvr").string();
  ASSERT_EQ(t.ulSaveFile(h, copy.c_str(), 1), 0u) << lastError();
  const std::string saved = qvtest::fileBytes(copy), read = qvtest::fileBytes(reference);
  EXPECT_TRUE(saved.substr(0, recordsEnd(saved)) == read.substr(0, recordsEnd(read)));
}

}  // namespace

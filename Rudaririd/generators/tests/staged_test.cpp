// The staged rays of a shuffled conversion: each staged file takes its place, takes it only
// where the name is free, or goes; never a file it does not hold.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "AtomicFile.h"
#include "PausedSave.h"
#include "QvTestSupport.h"
#include "SeenFile.h"
#include "StagedRays.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using Gyra::EStagedEnd;

namespace {

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class StagedRays : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::setDeutsch();
    dir = qvtest::testDir() / "staged";
    fs::create_directories(dir);
  }
  // A staged file for target holding `bytes`.
  static std::string stage(const std::string& target, const std::string& bytes) {
    const std::string staged = Gyra::sStageRays(target);
    std::ofstream(staged, std::ios::binary) << bytes;
    return staged;
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(StagedRays, EachEndWithAndWithoutAnEarlierFile) {
  struct Case {
    EStagedEnd end;
    bool earlier;
    const char* after;  // the target's bytes afterwards; "" when there is none
  } cases[] = {
      {EStagedEnd::Drop, false, ""},          {EStagedEnd::Drop, true, "earlier"},
      {EStagedEnd::Replace, false, "rays"},   {EStagedEnd::Replace, true, "rays"},
      {EStagedEnd::IfFree, false, "rays"},    {EStagedEnd::IfFree, true, "earlier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.end)) + (c.earlier ? " over an earlier file" : ""));
    const std::string target = path("lamp.dis");
    if (c.earlier) std::ofstream(target, std::ios::binary) << "earlier";
    const std::string staged = stage(target, "rays");
    EXPECT_EQ(fs::path(staged).parent_path(), dir);
    EXPECT_TRUE(qv::bHeldByThisProcess(staged));
    EXPECT_EQ(Gyra::epSettleStagedRays(staged, target, c.end), nullptr);
    // The staged file is gone (renamed or removed), and nothing else is left.
    const std::string after = c.after;
    EXPECT_EQ(namesIn(dir), after.empty() ? std::set<std::string>{} : std::set<std::string>{"lamp.dis"});
    if (!after.empty()) {
      EXPECT_EQ(qvtest::fileBytes(target), after);
    }
    EXPECT_FALSE(qv::bHeldByThisProcess(staged));
    fs::remove(target);
  }
}

// Through a link the file it leads to is replaced and the link stays; the staged file lies
// beside that file.
TEST_F(StagedRays, ALinkKeepsLeadingToTheNewFile) {
  fs::create_directories(dir / "real");
  std::ofstream(dir / "real" / "lamp.dis", std::ios::binary) << "earlier";
  fs::create_symlink("real/lamp.dis", dir / "link.dis");
  const std::string staged = stage(path("link.dis"), "rays");
  EXPECT_EQ(fs::path(staged).parent_path(), dir / "real");
  EXPECT_EQ(Gyra::epSettleStagedRays(staged, path("link.dis"), EStagedEnd::Replace), nullptr);
  EXPECT_TRUE(fs::is_symlink(dir / "link.dis"));
  EXPECT_EQ(qvtest::fileBytes(dir / "real" / "lamp.dis"), "rays");
  EXPECT_EQ(namesIn(dir / "real"), std::set<std::string>{"lamp.dis"});
}

// A target no save may replace keeps its bytes; the error names it and the staged file goes.
TEST_F(StagedRays, AWriteProtectedTargetIsNamedAndKeepsItsBytes) {
  const std::string target = path("kept.dis");
  std::ofstream(target, std::ios::binary) << "earlier";
  fs::permissions(target, fs::perms::owner_read);
  const std::string staged = stage(target, "rays");
  const std::exception_ptr lost = Gyra::epSettleStagedRays(staged, target, EStagedEnd::Replace);
  ASSERT_NE(lost, nullptr);
  try {
    std::rethrow_exception(lost);
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x3500000u);
    EXPECT_EQ(e.text(), "Die Datei '" + target + "' kann nicht geschrieben werden: sie ist schreibgeschützt");
  }
  EXPECT_EQ(qvtest::fileBytes(target), "earlier");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"kept.dis"});
  fs::permissions(target, fs::perms::owner_all);
}

// A file another program put at the staged name is not this run's: it neither takes the
// target's place nor goes.
TEST_F(StagedRays, AFileAnotherProgramPutAtTheStagedNameStays) {
  const std::string target = path("lamp.dis");
  std::ofstream(target, std::ios::binary) << "earlier";
  for (const EStagedEnd end : {EStagedEnd::Drop, EStagedEnd::Replace, EStagedEnd::IfFree}) {
    SCOPED_TRACE(static_cast<int>(end));
    const std::string staged = stage(target, "rays");
    std::ofstream(path("theirs"), std::ios::binary) << "theirs";
    fs::rename(path("theirs"), staged);
    EXPECT_EQ(Gyra::epSettleStagedRays(staged, target, end), nullptr);
    EXPECT_EQ(qvtest::fileBytes(staged), "theirs");
    EXPECT_EQ(qvtest::fileBytes(target), "earlier");
    fs::remove(staged);
  }
}

// Another program of this system saving at the target's name, paused between its last check
// and its rename, holds the folder's lock: a staged file waits for it as every save does, then
// finds the other's file where a batch run's checks saw none and is refused naming it; the
// other's file keeps its bytes. (The staged file's check and its rename were two steps outside
// the lock: it took the name in the other's gap, and the other's rename then replaced the
// job's file, which had been reported written.)
TEST_F(StagedRays, ASaveOfAnotherProgramBetweenItsCheckAndItsRenameIsWaitedFor) {
  const std::string target = path("lamp_excluded.dis");
  qvtest::TPausedSave other(target, [target] { qv::writeFileAtomically(target, "theirs"); });
  const qv::TSeenFilesGuard seen({qv::TSeenFile(target)});  // nothing there when the checks looked
  const std::string staged = stage(target, "rays");
  ASSERT_TRUE(other.bStartAndPause());
  const std::exception_ptr lost = Gyra::epSettleStagedRays(staged, target, EStagedEnd::Replace);
  EXPECT_TRUE(other.bWaitedFor());
  const qvtest::ChildEnd end = other.end();
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  ASSERT_NE(lost, nullptr);
  try {
    std::rethrow_exception(lost);
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x3500000u);
    EXPECT_EQ(e.text(), "Die Datei '" + target +
                            "' wird nicht ersetzt: ein anderes Programm hat sie nach den Prüfungen vor dem Lauf "
                            "angelegt");
  }
  qv::deleteError();
  EXPECT_EQ(qvtest::fileBytes(target), "theirs");
  EXPECT_EQ(namesIn(dir), std::set<std::string>{"lamp_excluded.dis"});
}

}  // namespace

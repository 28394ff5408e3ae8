// Reading a user's file: regular files only, up to the size their kind has, every refusal
// naming the file and at once (a FIFO blocked for ever, a link to /dev/zero was read until
// memory ran out).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AtomicFile.h"
#include "FileTarget.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ReadFile.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override { TLanguage::setEnglisch(); }
  void TearDown() override { TLanguage::setDeutsch(); }
  const fs::path dir = qvtest::testDir();
};

TEST_F(ReadFile, NamesThatLeadToNoRegularFileAreRefused) {
  for (const auto& k : qvtest::specialKinds()) {
    SCOPED_TRACE(k.word);
    const fs::path p = dir / (std::string(k.word) + ".ini");
    qvtest::makeSpecialFile(k.kind, p);
    const std::string why = "'" + p.string() + "' is not a regular file (" + k.word + ")";
    qvtest::expectError([&] { qv::readWholeFile(p.string()); }, 0x3200000, why);
    qvtest::expectError([&] { QVStdIniFile ini{TIniFilename(p.string())}; }, 0x3200000, why);
    const qv::TReadOpen opened = qv::openForReading(p.string(), qv::kAnyFileSize);
    EXPECT_EQ(opened.state, qv::TReadOpen::kNotRegular);
    EXPECT_EQ(opened.fd, -1);
  }
  // Links to a regular file are followed.
  std::ofstream(dir / "real.ini") << "[A]\nB=1\n";
  fs::create_symlink("real.ini", dir / "link.ini");
  EXPECT_EQ(qv::readWholeFile((dir / "link.ini").string()), "[A]\nB=1\n");
  qvtest::expectError([&] { qv::readWholeFile((dir / "none.ini").string()); }, 0x3100000,
                      "File '" + (dir / "none.ini").string() + "' doesn't exist");
}

// Symbolic links that go round in a loop, in a folder on the way or at the file itself, are
// said as such, naming the part that loops, when a file is read or would be made there; such
// a file is not "missing" (it was said not to exist).
TEST_F(ReadFile, LinksThatGoRoundInALoopAreSaidAsSuch) {
  fs::create_symlink("loop", dir / "loop");
  fs::create_symlink("self.qvr", dir / "self.qvr");
  const std::string folder = (dir / "loop").string(), inFolder = folder + "/x.qvr";
  const std::string self = (dir / "self.qvr").string();
  struct Case {
    std::string path, part;
  } cases[] = {{inFolder, folder}, {self, self}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(qv::sLinkLoopOnTheWay(c.path), c.part);
    const qv::TReadOpen opened = qv::openForReading(c.path, qv::kAnyFileSize);
    EXPECT_EQ(opened.state, qv::TReadOpen::kFailed);
    qvtest::expectErrorInBothLanguages(
        [&] { qv::readWholeFile(c.path); }, 0x3200000,
        "Datei '" + c.path + "' kann nicht geöffnet werden: die symbolischen Verknüpfungen von '" + c.part +
            "' führen im Kreis",
        "Cannot open file '" + c.path + "': the symbolic links of '" + c.part + "' go round in a loop");
  }
  // A file to be made in the folder that loops.
  TLanguage::setDeutsch();
  EXPECT_EQ(qv::sCreateObstacle(inFolder), "die symbolischen Verknüpfungen von '" + folder + "' führen im Kreis");
  TLanguage::setEnglisch();
  EXPECT_EQ(qv::sCreateObstacle(inFolder), "the symbolic links of '" + folder + "' go round in a loop");
  qvtest::expectError([&] { qv::writeFileAtomically(inFolder, "x"); }, 0x3500000,
                      "Cannot create file '" + inFolder + "': the symbolic links of '" + folder + "' go round in a loop");
}

TEST_F(ReadFile, FilesBeyondTheirKindsSizeAreRefused) {
  const fs::path large = dir / "large.ini";
  qvtest::makeSparseFile(large, qv::kMaxTextFileBytes + 1);
  qvtest::expectError([&] { qv::readWholeFile(large.string()); }, 0x3300000,
                      "File '" + large.string() + "' is too large (67108865 bytes, at most 67108864)");
  std::ofstream(dir / "six.txt") << "abcdef";
  EXPECT_EQ(qv::readWholeFile((dir / "six.txt").string(), 6), "abcdef");
  qvtest::expectError([&] { qv::readWholeFile((dir / "six.txt").string(), 5); }, 0x3300000,
                      "File '" + (dir / "six.txt").string() + "' is too large (6 bytes, at most 5)");
  const qv::TReadOpen opened = qv::openForReading((dir / "six.txt").string(), 5);
  EXPECT_EQ(opened.state, qv::TReadOpen::kTooLarge);
  EXPECT_EQ(opened.size, 6);
  EXPECT_EQ(opened.code(), 0x3300000u);
}

}  // namespace

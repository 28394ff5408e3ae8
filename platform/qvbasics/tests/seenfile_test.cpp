// What a check saw at a name, and the writes onto that name while a guard of it is in force:
// they replace only what was seen (nothing, or the very file), whatever another program did
// in between; the file another program put there keeps its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "QvTestSupport.h"
#include "SeenFile.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Another program's new file in place of what stands at path (a rename, as editors save).
void replaceByTheirs(const fs::path& path, const std::string& bytes) {
  writeBytes(path.string() + ".theirs", bytes);
  fs::rename(path.string() + ".theirs", path);
}

// A save of "ours" onto path, refused or done; returns the refusal's text ("" when saved).
std::string save(const fs::path& path) {
  return qvtest::errorText([&] { qv::writeFileAtomically(path.string(), "ours"); });
}

TEST(SeenFile, AWriteReplacesOnlyWhatTheCheckSaw) {
  TLanguage::setEnglisch();
  const fs::path dir = qvtest::testDir() / "seen";
  fs::create_directories(dir);
  const fs::path file = dir / "a.dis";
  const std::string made = "File '" + file.string() +
                           "' is not replaced: another program made it after the checks before the run";
  const std::string replaced = "File '" + file.string() +
                               "' is not replaced: another program put another file in its place after the checks "
                               "before the run";
  const struct {
    const char* name;
    bool before;                                 // a file stood there when the check looked
    std::function<void(const fs::path&)> meanwhile;  // what another program does afterwards
    std::string refusal;                         // "": the save replaces what stands there
    std::string left;                            // the bytes at the name afterwards
  } cases[] = {
      {"free, still free", false, nullptr, "", "ours"},
      {"free, made meanwhile", false, [](const fs::path& p) { writeBytes(p, "theirs"); }, made, "theirs"},
      {"seen, unchanged", true, nullptr, "", "ours"},
      // The user agreed to replace that file, whatever was written into it since.
      {"seen, written into", true, [](const fs::path& p) { std::ofstream(p, std::ios::app) << "+"; }, "", "ours"},
      {"seen, replaced", true, [](const fs::path& p) { replaceByTheirs(p, "theirs"); }, replaced, "theirs"},
      {"seen, deleted", true, [](const fs::path& p) { fs::remove(p); }, "", "ours"},
      // The file seen is kept open: the new file cannot be given its identity.
      {"seen, deleted and made again",
       true,
       [](const fs::path& p) {
         fs::remove(p);
         writeBytes(p, "theirs");
       },
       replaced,
       "theirs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    if (c.before) writeBytes(file, "earlier");
    qv::TSeenFilesGuard guard({qv::TSeenFile((dir / "." / "a.dis").string())});  // another spelling
    if (c.meanwhile) c.meanwhile(file);
    EXPECT_EQ(save(file), c.refusal);
    EXPECT_EQ(qvtest::fileBytes(file), c.left);
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      EXPECT_EQ(e.path().filename(), "a.dis") << "nothing but the file stays";
  }

  // Made while the save wrote its new file: refused right before the rename.
  fs::remove(file);
  {
    qv::TSeenFilesGuard guard({qv::TSeenFile(file.string())});
    qv::TAtomicFile f(file.string());
    writeBytes(file, "theirs");
    qvtest::expectError([&] { f.commit(false); }, 0x3500000, made);
  }
  EXPECT_EQ(qvtest::fileBytes(file), "theirs");

  // The guard holds on its own thread only, and only while it lasts.
  {
    qv::TSeenFilesGuard guard({qv::TSeenFile((dir / "b.dis").string())});
    writeBytes(dir / "b.dis", "theirs");
    std::thread([&] { EXPECT_EQ(save(dir / "b.dis"), ""); }).join();
    EXPECT_EQ(qvtest::fileBytes(dir / "b.dis"), "ours");
    writeBytes(dir / "b.dis", "theirs");
    EXPECT_NE(save(dir / "b.dis"), "");
  }
  EXPECT_EQ(save(dir / "b.dis"), "");
  EXPECT_EQ(qvtest::fileBytes(dir / "b.dis"), "ours");
  TLanguage::setDeutsch();
}

// The refusal says when the command looked: a tool and a single conversion have no run and
// no checks before one, only the moment their target was chosen.
TEST(SeenFile, TheRefusalSaysWhenTheCommandLooked) {
  const fs::path dir = qvtest::testDir() / "when";
  fs::create_directories(dir);
  const std::string file = (dir / "a.dis").string();
  const struct {
    qv::ESeenBy by;
    const char *madeDe, *madeEn, *replacedDe, *replacedEn;  // the refusal after "... '<file>' "
  } cases[] = {
      {qv::ESeenBy::kRun, "wird nicht ersetzt: ein anderes Programm hat sie nach den Prüfungen vor dem Lauf angelegt",
       "is not replaced: another program made it after the checks before the run",
       "wird nicht ersetzt: ein anderes Programm hat nach den Prüfungen vor dem Lauf eine andere Datei an ihre "
       "Stelle gelegt",
       "is not replaced: another program put another file in its place after the checks before the run"},
      {qv::ESeenBy::kConversion,
       "wird nicht ersetzt: ein anderes Programm hat sie angelegt, nachdem das Ziel der Konvertierung gewählt war",
       "is not replaced: another program made it after the conversion's target was chosen",
       "wird nicht ersetzt: ein anderes Programm hat eine andere Datei an ihre Stelle gelegt, nachdem das Ziel der "
       "Konvertierung gewählt war",
       "is not replaced: another program put another file in its place after the conversion's target was chosen"},
      {qv::ESeenBy::kTool,
       "wird nicht ersetzt: ein anderes Programm hat sie angelegt, nachdem das Ziel des Werkzeugs gewählt war",
       "is not replaced: another program made it after the tool's target was chosen",
       "wird nicht ersetzt: ein anderes Programm hat eine andere Datei an ihre Stelle gelegt, nachdem das Ziel des "
       "Werkzeugs gewählt war",
       "is not replaced: another program put another file in its place after the tool's target was chosen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.madeEn);
    for (const bool before : {false, true}) {
      fs::remove(file);
      if (before) writeBytes(file, "earlier");
      const qv::TSeenFile seen(file, c.by);
      replaceByTheirs(file, "theirs");
      qvtest::expectErrorInBothLanguages([&] { seen.vRefuseUnseen(); }, 0x3500000,
                                         "Die Datei '" + file + "' " + (before ? c.replacedDe : c.madeDe),
                                         "File '" + file + "' " + (before ? c.replacedEn : c.madeEn));
    }
  }
}

}  // namespace

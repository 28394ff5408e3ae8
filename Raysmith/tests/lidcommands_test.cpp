/*
 * Drives the LID commands of the main window from the menu to the file on disk: converting,
 * extracting, inserting into a container copy, smoothing and exporting. A test works on a demo
 * folder and queues the answers to the coming dialogs in a TScriptedAnswers before it triggers the
 * command, because the dialogs open while the command runs. Results are checked through files read
 * back from disk and through what the opened windows show. The refusal tests compare file bytes
 * from before and after the command.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "AccessLevel.h"
#include "MainFixture.h"
#include "QVMemIniFile.h"
#include "TFromQVRtoQVLForm.h"
#include "TGyraResultForm.h"
#include "TLanguage.h"
#include "TLvkConverterForm.h"
#include "TLvkData.h"
#include "TQVLSmoothForm.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Language and access level live outside the windows, so the fixture sets the first before a test
// and resets the second after it.
class LidCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override { raysmith::vSetAccessLevel(0); }
  // The main window with the demo's sample open (through the recent files).
  std::unique_ptr<TRudariridMainform> openSample(const std::string& extraConfig = "") {
    demo = raysmithtest::makeDemo(extraConfig);
    auto f = std::make_unique<TRudariridMainform>(nullptr);
    f->vParseCommandLine({"-g"});
    f->vTranslate();
    vcl::TScriptedAnswers answers;
    // The result window opens modally inside trigger() below; this queued handler presses OK so
    // that the call can return.
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    // Both menu handlers run before vMRUItems[0] is read, as when a user walks through the menus;
    // at least one recent file has to be listed by then.
    f->Datei1Click();
    f->miMRUClick();
    f->vMRUItems[0]->trigger();
    return f;
  }
  // Binary mode keeps the bytes as given, "\r\n" included. The temporary stream closes at the end
  // of the statement, so the file is complete when put returns.
  static void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  raysmithtest::TDemo demo;
};

TEST_F(LidCommands, ALidConversionOpensItsFileInAResultWindow) {
  auto f = openSample();
  ASSERT_TRUE(f->bIsQVRLoaded());
  f->Konvertieren1Click();
  ASSERT_TRUE(f->Lvk1->isEnabled());
  const std::string dest = demo.folder + "lid.qvl";
  std::string shown;
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TFromQVRtoQVLForm>([](TFromQVRtoQVLForm& d) {
          d.btStart->click();
          d.btClose->click();
        })
        .expectSaveFile(dest)
        .expectModal<TGyraResultForm>([&](TGyraResultForm& r) {
          shown = r.pcGetFilename();
          EXPECT_EQ(r.iGetButtons(), 51);
          EXPECT_EQ(r.iGetFileKind(), 1);
          r.btOk->click();
        });
    f->Lvk1->trigger();
  }
  // shown is set only in the result window's handler, so an empty value here means that window
  // never opened.
  EXPECT_EQ(shown, dest);
  QVMemIniFile out;
  out.vReadFromIniFile(dest);
  EXPECT_TRUE(out.bSectionExists("Konvertierung"));
  // The main window still holds the container.
  EXPECT_EQ(std::string(f->pGetResultForm()->pcGetFilename()), demo.container);
}

// "QVL-Datei aus QVR-Datei extrahieren": the LID file proposed is the chosen container's name
// with ".qvl" (it was the LID file of the container before, which "Save" replaced), and the
// container itself, under any name, is refused.
TEST_F(LidCommands, TheExtractedLidIsProposedBesideItsContainerAndNeverOverIt) {
  demo = raysmithtest::makeDemo();
  auto f = std::make_unique<TRudariridMainform>(nullptr);
  f->vParseCommandLine({"-g", "-a"});
  const std::string other = demo.folder + "other.qvr";
  fs::copy_file(demo.container, other);
  const std::string sample = fs::path(demo.container).stem().string();
  {
    vcl::TScriptedAnswers answers;
    // The script saves as first.qvl, not under the proposed name, so the next extraction shows
    // whether the proposal follows the chosen container or the file saved last.
    answers.expectOpenFile(demo.container).expectSaveFile(demo.folder + "first.qvl");
    f->QVLDateiausQVRDateiextrahieren1Click();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, demo.folder + sample + ".qvl");
    answers.expectOpenFile(other).expectFileDialogCancel(vcl::EFileDialogKind::Save);
    f->QVLDateiausQVRDateiextrahieren1Click();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, demo.folder + "other.qvl");
    // A LID file of that name exists: a new one is proposed.
    std::ofstream(demo.folder + "other.qvl") << "[Lvk]\n";
    answers.expectOpenFile(other).expectFileDialogCancel(vcl::EFileDialogKind::Save);
    f->QVLDateiausQVRDateiextrahieren1Click();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, demo.folder + "other_2.qvl");
    EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
  }
  EXPECT_TRUE(fs::exists(demo.folder + "first.qvl"));
  const std::string before = raysmithtest::readFile(other);
  // The link gives the container a second name. Comparing path strings would miss it; the source
  // has to be recognised as the same file.
  fs::create_symlink(other, demo.folder + "link.qvl");
  for (const std::string& target : {other, demo.folder + "link.qvl"}) {
    SCOPED_TRACE(target);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(other).expectSaveFile(target).expectMessage(
        "Die Datei '" + target + "' wird nicht geschrieben: sie ist die Quelle '" + other + "'.");
    f->QVLDateiausQVRDateiextrahieren1Click();
    EXPECT_EQ(answers.uPending(), 0u);
    // Compared inside EXPECT_TRUE so that a failure does not print the bytes of both containers.
    EXPECT_TRUE(raysmithtest::readFile(other) == before);
  }
}

TEST_F(LidCommands, SmoothingWorksOnTheOpenFilesHeader) {
  auto f = openSample();
  f->miToolsClick();
  ASSERT_TRUE(f->miQVLLidSmooth->isEnabled());
  const std::string dest = demo.folder + "smooth.qvl";
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TQVLSmoothForm>([&](TQVLSmoothForm& d) {
          // The dialog has to come up with the open container already filled in as source; the
          // script never types a path.
          EXPECT_EQ(d.edQuellDatei->text().toStdString(), demo.container);
          d.btStart->click();
          d.btClose->click();
        })
        .expectSaveFile(dest);
    f->miQVLLidSmooth->trigger();
  }
  QVMemIniFile out;
  out.vReadFromIniFile(dest);
  EXPECT_TRUE(out.bSectionExists("Lvk/Data"));
  EXPECT_TRUE(out.bSectionExists("Fahrweg"));  // every other section of the header stays
}

// A LID on a finer grid than the container's (2.5° against the sample's 5°, without angle
// sections of its own) put into a copy of the container: the copy opens with that LID, and
// smoothing it works on its grid. The copy kept the sample's 5° angles beside the finer values
// and its LID could not be read.
TEST_F(LidCommands, AFinerLidPutIntoACopyOfTheContainerIsShownAndSmoothedOnItsGrid) {
  auto f = openSample();
  Gyra::TLvkData fine;
  // 360 / 2.5 gives 144 C planes, since 360° is plane 0 again; 180 / 2.5 + 1 gives 73 G angles,
  // since both ends count.
  fine.vSetLvkMeasureParam(0, true, 0, 360, 2.5, 0, 180, 2.5);
  // A Lambertian lamp: 1000/π · cos G adds up to 1000 lm over the half space below 90°, matching
  // the flux set further down. g = 35 is 87.5°, the last lit angle; from g = 36 (90°) the value is
  // 0.
  for (int c = 0; c < fine.iGetMc(); ++c)
    for (int g = 0; g < fine.iGetNg(); ++g) fine.vSetLichtstaerke(c, g, g < 36 ? 1000 / M_PI * std::cos(g * 2.5 * M_PI / 180) : 0);
  fine._vCalcIMaxPosition();
  fine.vSetLichtstrom(1000);
  QVMemIniFile lid;
  fine.vWriteIni(&lid, "Lvk", true);
  // Without these sections the file describes its angles by the grid parameters alone, the case in
  // which the container's own 5° sections could stay behind in the copy.
  for (const char* s : {"Lvk/C", "Lvk/G"}) lid.vDeleteSection(s);
  const std::string qvl = demo.folder + "fine.qvl", copy = demo.folder + "fine.qvr";
  lid.vOverwriteFile(qvl);
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(qvl).expectOpenFile(demo.container).expectSaveFile(copy);
    f->QVLDateiinQVRDateieinfgen1Click();
    EXPECT_EQ(answers.uPending(), 0u);
    // A new file beside the chosen container was proposed.
    EXPECT_EQ(answers.rLastFileRequest().sFileName,
              demo.folder + fs::path(demo.container).stem().string() + "_lid.qvr");
    EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
  }
  {
    vcl::TScriptedAnswers answers;  // no message: the copy and its LID read
    // 144 and 73 are the fine grid; a 5° grid over the same ranges would give 72 and 37.
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) {
      EXPECT_EQ(r.rGetLvkData().iGetMc(), 144);
      EXPECT_EQ(r.rGetLvkData().iGetNg(), 73);
      r.btOk->click();
    });
    ASSERT_TRUE(f->bOpenFile(copy.c_str()));
    // rfind with position 0 is a prefix test: it returns 0 only if the request starts with
    // "message: ".
    for (const std::string& request : answers.vsRequests()) EXPECT_NE(request.rfind("message: ", 0), 0u) << request;
  }
  const std::string dest = demo.folder + "fine_smooth.qvl";
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TQVLSmoothForm>([&](TQVLSmoothForm& d) {
          EXPECT_EQ(d.edQuellDatei->text().toStdString(), copy);
          d.btStart->click();
          d.btClose->click();
        })
        .expectSaveFile(dest);
    f->miToolsClick();
    f->miQVLLidSmooth->trigger();
  }
  QVMemIniFile out;
  out.vReadFromIniFile(dest);
  Gyra::TLvkData smoothed;
  smoothed.vReadIni(&out, "Lvk");
  EXPECT_EQ(smoothed.iGetMc(), 144);
  EXPECT_EQ(smoothed.iGetNg(), 73);
  // Smoothing may shift the peak a little: 1000/π is about 318.3, so 5 % allows roughly 15.9
  // either way.
  EXPECT_NEAR(smoothed.dGetLichtstaerke(0, 0), 1000 / M_PI, 0.05 * 1000 / M_PI);
}

// Extracting the LID of a container and putting one into a copy of a container: what stands in
// the way reaches the user in words, naming the file, with the code; nothing is changed.
TEST_F(LidCommands, TheLidCommandsSayWhichFileStandsInTheWayAndWhy) {
  demo = raysmithtest::makeDemo();
  const std::string lid = demo.folder + "lamp.qvl";
  put(lid, "[Lvk]\r\nLichtstrom=99\r\nMc=1\r\nDc=360\r\nNg=2\r\nDg=180\r\n[Lvk/Data]\r\n0=5 6\r\n");
  const std::string locked = demo.folder + "locked.qvr", lockedLid = demo.folder + "locked.qvl";
  put(locked, "user data");
  put(lockedLid, "user data");
  // Replaces the whole mode but leaves reading to the owner, which the byte checks at the end of
  // each case need.
  fs::permissions(locked, fs::perms::owner_read);
  fs::permissions(lockedLid, fs::perms::owner_read);
  const std::string container = raysmithtest::readFile(demo.container);
  // One row per refusal: merge picks inserting over extracting, english the language of the
  // expected text. Rows are filled by position, so the field order is bound to them.
  struct TCase {
    const char* what;
    bool english, merge;
    std::string target, message;
  } cases[] = {
      {"onto itself", false, true, demo.container,
       "Quelle '" + demo.container + "' und Ziel '" + demo.container +
           "' sind dieselbe Datei\n\nFehlercode: 0xE5137171"},
      {"write-protected container", true, true, locked,
       "Cannot write file '" + locked + "': it is write-protected\n\nError code: 0xE3037173"},
      {"write-protected LID file", false, false, lockedLid,
       "Die Datei '" + lockedLid + "' kann nicht geschrieben werden: sie ist schreibgeschützt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each case, since the language comes with its command line; the German case
    // after the English one has to switch back.
    auto f = std::make_unique<TRudariridMainform>(nullptr);
    f->vParseCommandLine({"-x", c.english ? "-e" : "-g"});
    f->vTranslate();
    // A disabled QAction ignores trigger(), so the menu state is brought up to date first.
    f->vUpdateMenuState();
    {
      vcl::TScriptedAnswers answers;
      // Inserting asks for the LID file before the container; extracting asks for the container
      // only.
      if (c.merge) answers.expectOpenFile(lid);
      answers.expectOpenFile(demo.container);
      answers.expectSaveFile(c.target).expectMessage(c.message);
      (c.merge ? f->QVLDateiinQVRDateieinfgen1 : f->QVLDateiausQVRDateiextrahieren1)->trigger();
    }
    EXPECT_EQ(raysmithtest::readFile(demo.container), container);
    EXPECT_EQ(raysmithtest::readFile(locked), "user data");
    EXPECT_EQ(raysmithtest::readFile(lockedLid), "user data");
  }
}

#ifdef FILTER_GOOD
// Built only where FILTER_GOOD names a filter library. Number=1 with the single section Filter0
// has to give exactly one entry in the filter box.
TEST_F(LidCommands, LidExportOpensWithTheConfiguredFilters) {
  auto f = openSample(std::string("[LvkFilter]\r\nNumber=1\r\n[LvkFilter/Filter0]\r\nLibrary=") + FILTER_GOOD +
                      "\r\n");
  f->vUpdateMenuState();
  ASSERT_TRUE(f->miLvkConverter->isEnabled());
  vcl::TScriptedAnswers answers;
  answers.expectModal<TLvkConverterForm>([](TLvkConverterForm& d) {
    EXPECT_EQ(d.coFilter->count(), 1);
    d.btCancel->click();
  });
  f->miLvkConverter->trigger();
}
#endif

}  // namespace

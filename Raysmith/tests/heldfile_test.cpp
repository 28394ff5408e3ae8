// What the converter's result window shows is the file it holds: a tool that rewrote the open
// container is what the next edit and save start from, and another program's change of the
// open file (a replacement, a write into it, a cut) is never saved over, nor mixed into a copy.
#include <gtest/gtest.h>

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AccessLevel.h"
#include "ChildProcess.h"
#include "FormCheck.h"
#include "MainFixture.h"
#include "QVMemIniFile.h"
#include "SampleData.h"
#include "SpecialFiles.h"
#include "TDoubleEdit.h"
#include "TGyraResultForm.h"
#include "TImageRayFileRead.h"
#include "TCalcRayCentreForm.h"
#include "TFromQVRtoForms.h"
#include "TFromQVRtoQVLForm.h"
#include "TImageRayDataForm.h"
#include "TIniFileEditForm.h"
#include "TQVtrManipForm.h"
#include "TQVtrRotateForm.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"
#include "TSplitMergeQVLQVR.h"
#include "TWrapEdit.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

#ifndef DUMMY_TRACER
#define DUMMY_TRACER "libQVRayTracerDummy.so"
#endif

namespace {

// A measurement with its results (the three LIDs, lamp, customer) on the small sample's grid,
// naming its rays as a measurement does.
std::string writeMeasurement(const std::string& path) {
  qvsample::TSampleOptions options = raysmithtest::smallSample();
  options.bResults = true;
  options.sRayFileEntry = "C:\\Messungen\\m1.qvr";
  qvsample::writeSampleContainer(path, options);
  return path;
}

uint32_t headerOffset(const std::string& bytes) {
  uint32_t v = 0;
  if (bytes.size() >= 12) std::memcpy(&v, bytes.data() + 8, 4);
  return v;
}

// The image records of a container as bytes: everything before its header block.
std::string recordsOf(const std::string& path) {
  const std::string bytes = raysmithtest::readFile(path);
  return bytes.substr(0, headerOffset(bytes));
}

// The header of a container as its file holds it.
QVMemIniFile headerOf(const std::string& path) {
  Gyra::TImageRayFileRead r;
  r.vOpen(path.c_str(), false, false);
  return static_cast<const QVMemIniFile&>(r.rGetHeader());
}

// What the window works out itself and shows with the general data (the operating efficiency
// from the fluxes), which a save writes too.
const std::vector<std::pair<std::string, std::string>> kWorkedOut = {{"Lvk", "Betriebswirkungsgrad"}};

// Every key of want has its value in got and got has no other key, but for the keys of except.
void expectSameKeys(const QVMemIniFile& got, const QVMemIniFile& want,
                    const std::vector<std::pair<std::string, std::string>>& except = {}) {
  auto excepted = [&](const std::string& s, const std::string& k) {
    for (const auto& [es, ek] : except)
      if (es == s && ek == k) return true;
    return false;
  };
  for (const QVMemIniFile::TSection& s : want.rGetSections())
    for (const auto& e : s.entries)
      if (!excepted(s.name, e.key)) {
        EXPECT_EQ(got.sReadString(s.name, e.key, "<none>"), e.value) << "[" << s.name << "] " << e.key;
      }
  for (const QVMemIniFile::TSection& s : got.rGetSections())
    for (const auto& e : s.entries)
      if (!excepted(s.name, e.key)) {
        EXPECT_TRUE(want.bValueExists(s.name, e.key)) << "[" << s.name << "] " << e.key << " is new";
      }
}

class HeldFile : public raysmithtest::TMainFormTest {
 protected:
  void SetUp() override {
    TMainFormTest::SetUp();
    demo = raysmithtest::makeDemo();
    form = std::make_unique<TRudariridMainform>(nullptr);
    form->vParseCommandLine({"-g", "-a"});
    form->vTranslate();
  }
  void TearDown() override {
    form.reset();
    TMainFormTest::TearDown();
  }
  // Opens a file as the user does; the result window is closed with "Schließen".
  void open(const std::string& path) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    ASSERT_TRUE(form->bOpenFile(path.c_str()));
  }
  // "Bearbeiten...": the customer typed key by key, "Übernehmen". The rays page draws its
  // image first, as its timer does when the window shows: from a file another program cut or
  // wrote into, it says that the file cannot be read (unreadable: a part of that message).
  void editCustomer(const char* customer, const char* unreadable = nullptr) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& w) {
      w.pGetImageRayData()->Timer1Timer();
      auto* field = qobject_cast<TWrapEdit*>(w.pGetIniFileEditForm()->pGetControl("Allgemein", "Kunde"));
      ASSERT_NE(field, nullptr);
      qvtest::vTypeKeys(*field, QString::fromUtf8(customer), Qt::Key_Tab);
      w.btOk->click();
    });
    if (unreadable) answers.expectMessage(unreadable);
    form->miFileEdit->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_TRUE(form->pGetResultForm()->bIsChanged());
  }
  TGyraResultForm& window() { return *form->pGetResultForm(); }

  raysmithtest::TDemo demo;
  std::unique_ptr<TRudariridMainform> form;
};

// The angles of every image record of a container, in file order.
struct TImageAngles {
  double theta, phi;
};
std::vector<TImageAngles> imageAngles(const std::string& path) {
  Gyra::TImageRayFileRead r;
  r.vOpen(path.c_str(), false, false);
  std::vector<TImageAngles> angles;
  for (int32_t i = 0; i < r.iGetNumberImages(); ++i) angles.push_back({r.dGetTheta(i), r.dGetPhi(i)});
  return angles;
}

// A tool that rewrites the open container itself (the rotation about Y, new lens offsets): the
// window shows the file as the tool left it, and "Bearbeiten", an edit, "Übernehmen" and
// "Speichern" write exactly the tool's header with the edit, over the tool's records. What the
// tool did stays in the saved file, worked out from the container before it: the rotation's
// images turned over (theta + 180, phi mirrored), the travel that says where they now lie,
// the turn and the rays' name; the offset typed.
TEST_F(HeldFile, AToolOntoTheOpenContainerIsWhatTheNextEditAndSaveStartFrom) {
  const std::string container = demo.container;
  struct TTool {
    const char* name;
    std::function<void(vcl::TScriptedAnswers&)> run;
    // Checks the saved file against the container's header and images before the tool.
    std::function<void(const QVMemIniFile& before, const std::vector<TImageAngles>& images)> kept;
  } tools[] = {
      {"rotation about Y by 180 degrees",
       [&](vcl::TScriptedAnswers& a) {
         a.expectModal<TQVtrRotateForm>([](TQVtrRotateForm& d) {
            d.rbModeRotY180->click();
            d.btFNameQVR->click();
            d.btOk->click();
            d.btCancel->click();
          })
             .expectSaveFile(container)
             .expectMessage("", vcl::IDYES);  // the measurement itself is replaced: Yes
         form->miQVRRotate->trigger();
       },
       [&](const QVMemIniFile& before, const std::vector<TImageAngles>& images) {
         const QVMemIniFile saved = headerOf(container);
         EXPECT_EQ(saved.dReadFloat("Fahrweg", "ThetaMin", -1), before.dReadFloat("Fahrweg", "ThetaMin", -1) + 180);
         EXPECT_EQ(saved.dReadFloat("Fahrweg", "ThetaMax", -1), before.dReadFloat("Fahrweg", "ThetaMax", -1) + 180);
         EXPECT_EQ(saved.sReadString("Rotation", "Y180", ""), "1");
         EXPECT_EQ(saved.sReadString("Rotation", "Z", ""), "0");
         EXPECT_EQ(saved.sReadString("Dateien", "Strahlen", ""), "C:\\Messungen\\" + fs::path(container).filename().string());
         const std::vector<TImageAngles> turned = imageAngles(container);
         ASSERT_EQ(turned.size(), images.size());
         for (size_t i = 0; i < images.size(); ++i) {
           EXPECT_NEAR(turned[i].theta, images[i].theta + 180, 1e-4) << i;
           EXPECT_NEAR(turned[i].phi, std::fmod(360 - images[i].phi, 360), 1e-4) << i;
         }
       }},
      {"lens-adjustment offsets",
       [&](vcl::TScriptedAnswers& a) {
         a.expectModal<TQVtrManipForm>([](TQVtrManipForm& d) {
            qvtest::vTypeKeys(*d.deOffsetPhi, "2", Qt::Key_Tab);
            d.btFNameQVR->click();
            d.btOk->click();
            d.btCancel->click();
          })
             .expectSaveFile(container)
             .expectMessage("", vcl::IDOK);  // the measurement itself is replaced: OK
         form->miQVRManipLensAdjOffsets->trigger();
       },
       [&](const QVMemIniFile& before, const std::vector<TImageAngles>& images) {
         const std::string lens = "ObjektivWechsel/" + before.sReadString("ObjektivWechsel", "Current", "");
         EXPECT_EQ(headerOf(container).dReadFloat(lens, "OffsetPhi", -1), 2);
         const std::vector<TImageAngles> now = imageAngles(container);
         ASSERT_EQ(now.size(), images.size());
         for (size_t i = 0; i < images.size(); ++i) {
           EXPECT_EQ(now[i].theta, images[i].theta) << i;
           EXPECT_EQ(now[i].phi, images[i].phi) << i;
         }
       }},
  };
  for (const TTool& tool : tools) {
    SCOPED_TRACE(tool.name);
    writeMeasurement(container);
    ASSERT_NO_FATAL_FAILURE(open(container));
    const QVMemIniFile before = headerOf(container);
    const std::vector<TImageAngles> images = imageAngles(container);
    form->miToolsClick();
    {
      vcl::TScriptedAnswers answers;
      tool.run(answers);
      EXPECT_EQ(answers.uPending(), 0u);
    }
    const QVMemIniFile byTool = headerOf(container);
    const std::string records = recordsOf(container);
    // The tool changed the header (the rotated LIDs, the offsets).
    EXPECT_NE(byTool.sGetFileText(), before.sGetFileText());
    // The window shows the file as the tool left it, before anything else happens.
    expectSameKeys(*window().pGetIniFile(), byTool, kWorkedOut);
    EXPECT_FALSE(window().bIsChanged());
    ASSERT_NO_FATAL_FAILURE(editCustomer("Neukunde"));
    {
      vcl::TScriptedAnswers answers;  // no message
      form->miFileSave->trigger();
    }
    EXPECT_FALSE(window().bIsChanged());
    const QVMemIniFile saved = headerOf(container);
    EXPECT_EQ(saved.sReadString("Allgemein", "Kunde", ""), "Neukunde");
    expectSameKeys(saved, byTool, {{"Allgemein", "Kunde"}, kWorkedOut[0]});
    EXPECT_TRUE(recordsOf(container) == records);
    tool.kept(before, images);
    form->miFileCloseClick();
  }
}

// A tool that was cancelled leaves the window as it was: its edits too (the user chose not
// to save them first, and nothing rewrote the file).
TEST_F(HeldFile, ACancelledToolLeavesTheWindowAsItWas) {
  writeMeasurement(demo.container);
  ASSERT_NO_FATAL_FAILURE(open(demo.container));
  ASSERT_NO_FATAL_FAILURE(editCustomer("Ungespeichert"));
  const std::string bytes = raysmithtest::readFile(demo.container);
  form->miToolsClick();
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("wurde geändert.\r\nMöchten Sie die vorgenommenen Änderungen speichern?", vcl::IDNO)
        .expectModal<TQVtrRotateForm>([](TQVtrRotateForm& d) { d.btCancel->click(); });
    form->miQVRRotate->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  EXPECT_TRUE(raysmithtest::readFile(demo.container) == bytes);
  EXPECT_TRUE(window().bIsChanged());
  EXPECT_EQ(window().pGetIniFile()->sReadString("Allgemein", "Kunde", ""), "Ungespeichert");
  EXPECT_TRUE(window().pGetRayFile()->bIsOpen());
  EXPECT_TRUE(form->miFileSave->isEnabled());
}

// What another program (a process of the test's own) does to the open file.
struct TTheirChange {
  const char* name;
  bool inPlace;     // the same file, written into: a copy of its records is no longer this version
  bool recordsHit;  // the container's first image record is damaged
  std::function<void(const std::string& path)> change;
};

std::vector<TTheirChange> theirChanges(bool container) {
  std::vector<TTheirChange> changes = {
      {"replaced by their copy", false, false,
       [](const std::string& path) {
         std::string theirs = raysmithtest::readFile(path);
         const size_t at = theirs.find("Kunde=");
         ASSERT_NE(at, std::string::npos);
         theirs[at + 6] = 'Q';
         std::ofstream(path + ".new", std::ios::binary) << theirs;
         ASSERT_EQ(qvtest::runProgram({"/bin/mv", path + ".new", path}).exitCode, 0);
       }},
      {"their customer written into the header", true, false,
       [](const std::string& path) {
         const size_t at = raysmithtest::readFile(path).find("Kunde=");
         ASSERT_NE(at, std::string::npos);
         qvtest::anotherProgramWritesInto(path, (long long)at + 6, "THEIR");
       }},
      {"cut to 5 bytes", true, true, [](const std::string& path) { qvtest::anotherProgramWritesInto(path, 5, "", true); }},
  };
  if (container)
    changes.push_back({"22 bytes written into the records", true, true, [](const std::string& path) {
                         qvtest::anotherProgramWritesInto(path, 100, std::string(22, 'Z'));
                       }});
  return changes;
}

// Another program changes the open container or LID file between the opening and the edit, or
// between the edit and the saves: "Speichern" is refused naming the file, and their file keeps
// their bytes; "Speichern unter..." writes this window's version whole (a container with the
// records this window read) or, when the records it read are no longer there, says so naming
// the file and writes nothing.
TEST_F(HeldFile, AnotherProgramsChangeIsNeitherSavedOverNorMixedIntoACopy) {
  const std::string container = demo.container;
  const std::string lid = demo.folder + "lamp.qvl";
  for (const bool isContainer : {true, false}) {
    const std::string file = isContainer ? container : lid;
    for (const bool afterEdit : {false, true})
      for (const TTheirChange& change : theirChanges(isContainer)) {
        SCOPED_TRACE(file + ": " + change.name + (afterEdit ? ", after the edit" : ", before the edit"));
        writeMeasurement(container);
        if (!isContainer) TSplitMergeQVLQVR().ulSplit(container.c_str(), lid.c_str());
        const std::string ours = raysmithtest::readFile(file);
        ASSERT_NO_FATAL_FAILURE(open(file));
        if (afterEdit) {
          ASSERT_NO_FATAL_FAILURE(editCustomer("Neukunde"));
        }
        qvtest::waitForNewFileTimes(file);
        ASSERT_NO_FATAL_FAILURE(change.change(file));
        const std::string theirs = raysmithtest::readFile(file);
        if (!afterEdit) {
          ASSERT_NO_FATAL_FAILURE(editCustomer(
              "Neukunde", isContainer && change.recordsHit ? ("Datei '" + file + "' kann nicht gelesen werden").c_str() : nullptr));
        }
        {
          vcl::TScriptedAnswers answers;
          answers.expectMessage("Die Datei '" + file + "' wird nicht geschrieben: ein anderes Programm hat sie geändert");
          form->miFileSave->trigger();
          EXPECT_EQ(answers.uPending(), 0u);
        }
        EXPECT_TRUE(raysmithtest::readFile(file) == theirs);
        EXPECT_TRUE(window().bIsChanged());
        const std::string copy = demo.folder + (isContainer ? "saved.qvr" : "saved.qvl");
        std::error_code ec;
        fs::remove(copy, ec);
        const bool cannot = isContainer && change.inPlace;
        {
          vcl::TScriptedAnswers answers;
          answers.expectSaveFile(copy);
          if (cannot) answers.expectMessage("Die Datei '" + file + "' hat ein anderes Programm geändert (in sie geschrieben)");
          form->miFileSaveAs->trigger();
          EXPECT_EQ(answers.uPending(), 0u);
          for (const std::string& said : answers.vsRequests())
            EXPECT_EQ(said.find("unerwartetes Dateiende"), std::string::npos) << said;
        }
        EXPECT_TRUE(raysmithtest::readFile(file) == theirs);
        if (cannot) {
          EXPECT_FALSE(fs::exists(copy));
          EXPECT_EQ(std::string(window().pcGetFilename()), file);
          EXPECT_TRUE(window().bIsChanged());  // the version stays in the window
        } else if (isContainer) {
          // Their records never come under this header: the copy holds those read here.
          EXPECT_TRUE(recordsOf(copy) == ours.substr(0, headerOffset(ours)));
          EXPECT_EQ(headerOf(copy).sReadString("Allgemein", "Kunde", ""), "Neukunde");
          EXPECT_EQ(std::string(window().pcGetFilename()), copy);  // shown as it reads back
          EXPECT_EQ(window().pGetIniFile()->sReadString("Allgemein", "Kunde", ""), "Neukunde");
          EXPECT_FALSE(window().bIsChanged());
        } else {
          QVMemIniFile saved, read;
          saved.vReadFromIniFile(copy);
          read.vReadFromString(ours);
          EXPECT_EQ(saved.sReadString("Allgemein", "Kunde", ""), "Neukunde");
          expectSameKeys(saved, read, {{"Allgemein", "Kunde"}, kWorkedOut[0]});
          EXPECT_EQ(std::string(window().pcGetFilename()), copy);
        }
        {
          // Closing drops what could not be saved, when the user says so.
          vcl::TScriptedAnswers answers;
          if (window().bIsChanged()) answers.expectMessage("Möchten Sie die vorgenommenen Änderungen speichern?", vcl::IDNO);
          form->miFileCloseClick();
          EXPECT_EQ(answers.uPending(), 0u);
        }
        fs::remove(copy, ec);
      }
  }
}

// A tool onto the open container after another program changed it is refused, naming the
// file, before its dialog opens, and their bytes stay. The refusal offers "Speichern unter..."
// only where that writes this window's version: after a replacement, not after a write into
// the container itself, whose records are no longer those read.
TEST_F(HeldFile, AToolOnAContainerAnotherProgramChangedIsRefusedOfferingWhatASaveAsDoes) {
  const std::string container = demo.container;
  const std::string offer = "diese Fassung lässt sich unter einem anderen Namen speichern";
  for (const TTheirChange& change : theirChanges(true)) {
    SCOPED_TRACE(change.name);
    writeMeasurement(container);
    ASSERT_NO_FATAL_FAILURE(open(container));
    qvtest::waitForNewFileTimes(container);
    ASSERT_NO_FATAL_FAILURE(change.change(container));
    const std::string theirs = raysmithtest::readFile(container);
    form->miToolsClick();
    bool offered = false;
    {
      vcl::TScriptedAnswers answers;  // no tool dialog
      answers.expectMessage("Die Datei '" + container + "' hat ein anderes Programm geändert, seit sie hier geöffnet");
      form->miQVRRotate->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
      for (const std::string& said : answers.vsRequests())
        if (said.find(offer) != std::string::npos) offered = true;
    }
    EXPECT_EQ(offered, !change.inPlace);
    EXPECT_TRUE(raysmithtest::readFile(container) == theirs);
    // What the refusal offers is what "Speichern unter..." does.
    const std::string copy = demo.folder + "saved.qvr";
    std::error_code ec;
    fs::remove(copy, ec);
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(copy);
      if (change.inPlace)
        answers.expectMessage("Die Datei '" + container + "' hat ein anderes Programm geändert (in sie geschrieben)");
      form->miFileSaveAs->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
    }
    EXPECT_EQ(fs::exists(copy), offered);
    EXPECT_TRUE(raysmithtest::readFile(container) == theirs);
    {
      vcl::TScriptedAnswers answers;  // nothing edited: no question
      form->miFileCloseClick();
    }
    fs::remove(copy, ec);
  }
}

// Every regular file in a folder and its subfolders, with its bytes.
std::map<std::string, std::string> folderBytes(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().string()] = raysmithtest::readFile(e.path().string());
  return files;
}

// The message request among those seen that contains text ("" when none).
std::string said(const vcl::TScriptedAnswers& answers, const std::string& text) {
  for (const std::string& r : answers.vsRequests())
    if (r.find(text) != std::string::npos) return r;
  return {};
}

// What another program does to the open container while a dialog on it is open: replaces it
// by another measurement (other; the container moved to away), deletes it, writes 4 bytes into
// its records, touches it.
struct TChangeWhileOpen {
  const char* name;
  bool timesOnly;     // the bytes at the name are those the window read, only its times are new
  bool offersSaveAs;  // refused, the window's version can still be saved under another name
  std::function<void()> change;
};
std::vector<TChangeWhileOpen> changesWhileOpen(const std::string& container, const std::string& other,
                                               const std::string& away) {
  return {{"replaced by another measurement", false, true,
           [=] {
             ASSERT_EQ(qvtest::runProgram({"/bin/mv", container, away}).exitCode, 0);
             ASSERT_EQ(qvtest::runProgram({"/bin/cp", other, container}).exitCode, 0);
           }},
          {"deleted", false, true, [=] { ASSERT_EQ(qvtest::runProgram({"/bin/rm", container}).exitCode, 0); }},
          {"4 bytes written into its records", false, false,
           [=] { ASSERT_TRUE(qvtest::anotherProgramWritesInto(container, 100, "ZZZZ")); }},
          {"touched", true, true, [=] {
             qvtest::waitForNewFileTimes(container);
             ASSERT_EQ(qvtest::runProgram({"/usr/bin/touch", container}).exitCode, 0);
           }}};
}

// A tool's dialog is open on the open container when another program changes it (replaces it
// by another measurement, deletes it, writes 4 bytes into its records, touches it); then
// Apply (or Start), and Yes to replacing the measurement: the tool is refused, naming the
// file, and nothing is written: every file keeps the bytes it had after their change, and the
// window still shows the measurement it read. Neither the other measurement's records nor
// their bytes are rotated or given new offsets, under the container's name or any other.
TEST_F(HeldFile, AToolAppliedAfterAnotherProgramChangedTheOpenContainerIsRefused) {
  const std::string container = demo.container;
  const std::string other = demo.folder + "M1_Kamera.qvr";
  const std::string away = demo.folder + "away.qvr";
  const std::string refusal = "Die Datei '" + container + "' hat ein anderes Programm geändert, seit sie hier geöffnet";
  const std::string offer = "diese Fassung lässt sich unter einem anderen Namen speichern";
  const std::vector<TChangeWhileOpen> changes = changesWhileOpen(container, other, away);
  struct TTool {
    const char* name;
    // Opens the tool, lets change run while its dialog is open, then acts as the user does.
    std::function<void(vcl::TScriptedAnswers&, const std::function<void()>& change)> run;
  } tools[] = {
      {"rotation about Y onto the container itself",
       [&](vcl::TScriptedAnswers& a, const std::function<void()>& change) {
         a.expectModal<TQVtrRotateForm>([&](TQVtrRotateForm& d) {
            d.rbModeRotY180->click();
            d.btFNameQVR->click();
            change();
            d.btOk->click();
            d.btCancel->click();
          })
             .expectSaveFile(container)
             .expectMessage("ist die geöffnete Messung selbst", vcl::IDYES)
             .expectMessage(refusal)
             .expectMessage("ohne Anwendung der geänderten Parameter verlassen werden?", vcl::IDYES);
         form->miQVRRotate->trigger();
       }},
      {"rotation about Y into a new file",
       [&](vcl::TScriptedAnswers& a, const std::function<void()>& change) {
         a.expectModal<TQVtrRotateForm>([&](TQVtrRotateForm& d) {
            EXPECT_EQ(d.dlgQVRSaveAs.FileName, demo.folder + "sample_rotated.qvr");
            d.rbModeRotY180->click();
            change();
            d.btOk->click();
            d.btCancel->click();
          })
             .expectMessage(refusal)
             .expectMessage("ohne Anwendung der geänderten Parameter verlassen werden?", vcl::IDYES);
         form->miQVRRotate->trigger();
       }},
      {"lens offsets onto the container itself",
       [&](vcl::TScriptedAnswers& a, const std::function<void()>& change) {
         a.expectModal<TQVtrManipForm>([&](TQVtrManipForm& d) {
            qvtest::vTypeKeys(*d.deOffsetPhi, "3", Qt::Key_Tab);
            d.btFNameQVR->click();
            change();
            d.btOk->click();
            d.btCancel->click();
          })
             .expectSaveFile(container)
             .expectMessage("ist die geöffnete Messung selbst", vcl::IDOK)
             .expectMessage(refusal);
         form->miQVRManipLensAdjOffsets->trigger();
       }},
      {"ray centre",
       [&](vcl::TScriptedAnswers& a, const std::function<void()>& change) {
         a.expectModal<TCalcRayCentreForm>([&](TCalcRayCentreForm& d) {
            change();
            d.btStart->click();
            // No centre of rays that are not the window's.
            EXPECT_EQ(d.moInfo->toPlainText().toStdString().find("beendet"), std::string::npos);
            d.btClose->click();
          }).expectMessage(refusal);
         form->miCalcRayCentre->trigger();
       }},
  };
  for (const TTool& tool : tools)
    for (const TChangeWhileOpen& change : changes) {
      SCOPED_TRACE(std::string(tool.name) + ", " + change.name);
      std::error_code ec;
      for (const std::string& gone : {away, demo.folder + "sample_rotated.qvr"}) fs::remove(gone, ec);
      writeMeasurement(container);
      // Their measurement: other images, other records.
      qvsample::TSampleOptions theirs = raysmithtest::smallSample();
      theirs.dDeltaPhi = 45;
      qvsample::writeSampleContainer(other, theirs);
      ASSERT_NO_FATAL_FAILURE(open(container));
      const int images = window().pGetRayFile()->iGetNumberImages();
      form->miToolsClick();
      std::map<std::string, std::string> afterTheirs;
      vcl::TScriptedAnswers answers;
      tool.run(answers, [&] {
        ASSERT_NO_FATAL_FAILURE(change.change());
        afterTheirs = folderBytes(demo.folder);
      });
      EXPECT_EQ(answers.uPending(), 0u);
      const std::string refused = said(answers, refusal);
      EXPECT_NE(refused, "");
      EXPECT_EQ(refused.find(offer) != std::string::npos, change.offersSaveAs) << refused;
      // (The program's configuration keeps the dialog's settings, as on every close.)
      std::map<std::string, std::string> now = folderBytes(demo.folder);
      now.erase(demo.config);
      afterTheirs.erase(demo.config);
      EXPECT_TRUE(now == afterTheirs);
      // The window still shows the measurement it read, not theirs.
      EXPECT_EQ(window().pGetRayFile()->iGetNumberImages(), images);
      EXPECT_TRUE(window().pGetRayFile()->bIsOpen());
      if (tool.name == tools[0].name && change.name == changes[0].name) {
        const auto& flags = answers.vuMessageFlags();
        for (size_t i = 0, m = 0; i < answers.vsRequests().size(); ++i) {
          if (answers.vsRequests()[i].rfind("message:", 0) != 0) continue;
          if (answers.vsRequests()[i] == refused) {
            EXPECT_TRUE(vcl::bWriteMessagePicture(refused, flags[m], "raysmith_tool_refused_replaced.png"));
          }
          ++m;
        }
      }
      {
        vcl::TScriptedAnswers closing;
        form->miFileCloseClick();
      }
    }
}

// A single conversion's dialog is open on the open container when another program changes it;
// then Start, and a target: a container replaced by another measurement, deleted or written
// into (4 bytes in its records) is refused at Start, naming it, and nothing is written (no
// target, no log; every file keeps the bytes it had after their change). A change of its times
// alone (touched, a hard link made and removed) leaves the bytes the window read, which the
// conversion reads through the window's hold: it runs.
TEST_F(HeldFile, AConversionOfTheOpenContainerAnotherProgramChangedIsRefusedAtStart) {
  {
    // The demo's relative tracer name is found beside the program; the test names its path.
    QVMemIniFile config(demo.config);
    config.vWriteString("RayTracer/RayTracer0", "Library", DUMMY_TRACER);
    config.vOverwriteFile(demo.config);
  }
  const std::string container = demo.container;
  const std::string other = demo.folder + "M1_Kamera.qvr";
  const std::string away = demo.folder + "away.qvr";
  const std::string refusal = "Die Datei '" + container + "' hat ein anderes Programm geändert, seit sie hier geöffnet";
  const std::string offer = "diese Fassung lässt sich unter einem anderen Namen speichern";
  std::vector<TChangeWhileOpen> changes = changesWhileOpen(container, other, away);
  changes.push_back({"a hard link made and removed", true, false, [&] {
                       qvtest::waitForNewFileTimes(container);
                       ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c",
                                                     "cd '" + demo.folder + "' && ln sample.qvr l.qvr && rm l.qvr"})
                                     .exitCode,
                                 0);
                     }});
  // The dialog as the user works it: change while it is open, then Start (finished: the state
  // it ended in is the one of a finished conversion).
  const auto dialog = [](auto* type, int finishedState) {
    using T = std::remove_pointer_t<decltype(type)>;
    return [finishedState](vcl::TScriptedAnswers& a, bool& finished, const std::function<void()>& change) {
      a.expectModal<T>([&finished, change, finishedState](T& d) {
        change();
        d.btStart->click();
        finished = d.iGetState() == finishedState;
        d.btClose->click();
      });
    };
  };
  struct TConversion {
    const char* name;
    QAction* item;
    std::string target;
    std::function<void(vcl::TScriptedAnswers&, bool& finished, const std::function<void()>& change)> expectDialog;
    bool showsResult;  // the LID converted is shown in a result window
  } conversions[] = {
      {"ASAP", form->ASAPDIS1, demo.folder + "rays.dis",
       dialog((TFromQVRtoASAPForm*)nullptr, TFromQVRtoRayFileForm::kFinished), false},
      {"LID", form->Lvk1, demo.folder + "lamp.qvl", dialog((TFromQVRtoQVLForm*)nullptr, TFromQVRtoQVLForm::stFinished),
       true}};
  qvsample::TSampleOptions theirs = raysmithtest::smallSample();
  theirs.dDeltaPhi = 45;
  for (const TConversion& conversion : conversions)
    for (const TChangeWhileOpen& change : changes) {
      SCOPED_TRACE(std::string(conversion.name) + ", " + change.name);
      std::error_code ec;
      for (const std::string& gone : {away, conversion.target}) fs::remove(gone, ec);
      writeMeasurement(container);
      qvsample::writeSampleContainer(other, theirs);
      ASSERT_NO_FATAL_FAILURE(open(container));
      const int images = window().pGetRayFile()->iGetNumberImages();
      form->Konvertieren1Click();
      std::map<std::string, std::string> afterTheirs;
      bool finished = false;
      vcl::TScriptedAnswers answers;
      conversion.expectDialog(answers, finished, [&] {
        ASSERT_NO_FATAL_FAILURE(change.change());
        afterTheirs = folderBytes(demo.folder);
      });
      answers.expectSaveFile(conversion.target);
      const bool refused = !change.timesOnly;
      if (refused) answers.expectMessage(refusal);
      if (!refused && conversion.showsResult)
        answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
      conversion.item->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
      EXPECT_EQ(finished, !refused);
      EXPECT_EQ(fs::exists(conversion.target), !refused);
      if (refused) {
        const std::string message = said(answers, refusal);
        EXPECT_EQ(message.find(offer) != std::string::npos, change.offersSaveAs) << message;
        std::map<std::string, std::string> now = folderBytes(demo.folder);
        now.erase(demo.config);
        afterTheirs.erase(demo.config);
        EXPECT_TRUE(now == afterTheirs);
        if (conversion.item == form->ASAPDIS1 && !change.offersSaveAs) {
          EXPECT_TRUE(vcl::bWriteMessagePicture(message, vcl::MB_OK | vcl::MB_ICONERROR,
                                                "raysmith_conversion_refused_written.png"));
        }
      }
      // The window still shows the measurement it read.
      EXPECT_EQ(window().pGetRayFile()->iGetNumberImages(), images);
      {
        vcl::TScriptedAnswers closing;
        form->miFileCloseClick();
      }
    }
}

// A change of the open container's change time alone (its access time set, a hard link made
// and removed, a rename away and back) is nothing a tool or a save refuses: made before the
// tool opens, the rotation onto the container itself runs (checked as the dialog opens and as
// it applies), and the window shows the rotated measurement.
TEST_F(HeldFile, AChangeOfTheChangeTimeAloneRefusesNoTool) {
  const std::string container = demo.container;
  const char* shells[] = {"touch -a sample.qvr", "ln sample.qvr link.qvr && rm link.qvr",
                          "mv sample.qvr away.qvr && mv away.qvr sample.qvr"};
  for (const char* shell : shells) {
    SCOPED_TRACE(shell);
    writeMeasurement(container);
    ASSERT_NO_FATAL_FAILURE(open(container));
    qvtest::waitForNewFileTimes(container);
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + demo.folder + "' && " + shell}).exitCode, 0);
    form->miToolsClick();
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TQVtrRotateForm>([&](TQVtrRotateForm& d) {
          d.rbModeRotY180->click();
          d.btFNameQVR->click();
          d.btOk->click();
          EXPECT_EQ(d.lbStatus->text().toStdString(), "Fertig.");
          d.btCancel->click();
        })
        .expectSaveFile(container)
        .expectMessage("ist die geöffnete Messung selbst", vcl::IDYES);
    form->miQVRRotate->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_EQ(headerOf(container).sReadString("Rotation", "Y180", ""), "1");
    EXPECT_EQ(window().pGetIniFile()->sReadString("Rotation", "Y180", ""), "1");
    form->miFileCloseClick();
  }
}

// Another program only touched the open container or LID file (its times are new, its bytes
// the same): "Speichern" is refused, saying so and never that it was written into, and their
// file keeps its bytes; "Speichern unter..." writes this window's version whole (a container
// with the records read). A change of the change time alone refuses not even "Speichern".
TEST_F(HeldFile, ATouchedFileIsSavedUnderAnotherName) {
  const std::string container = demo.container;
  const std::string lid = demo.folder + "lamp.qvl";
  for (const bool isContainer : {true, false}) {
    const std::string file = isContainer ? container : lid;
    SCOPED_TRACE(file);
    writeMeasurement(container);
    if (!isContainer) TSplitMergeQVLQVR().ulSplit(container.c_str(), lid.c_str());
    const std::string ours = raysmithtest::readFile(file);
    ASSERT_NO_FATAL_FAILURE(open(file));
    ASSERT_NO_FATAL_FAILURE(editCustomer("Neukunde"));
    qvtest::waitForNewFileTimes(file);
    ASSERT_EQ(qvtest::runProgram({"/usr/bin/touch", file}).exitCode, 0);
    {
      vcl::TScriptedAnswers answers;
      answers.expectMessage("Die Datei '" + file +
                            "' wird nicht geschrieben: ein anderes Programm hat sie geändert (ihre Zeitangaben, nicht "
                            "ihren Inhalt), seit sie hier geöffnet wurde; diese Fassung lässt sich unter einem "
                            "anderen Namen speichern.");
      form->miFileSave->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
      for (const std::string& r : answers.vsRequests()) EXPECT_EQ(r.find("geschrieben)"), std::string::npos) << r;
      if (isContainer && !answers.vsRequests().empty()) {
        EXPECT_TRUE(vcl::bWriteMessagePicture(answers.vsRequests().front(), answers.vuMessageFlags().front(),
                                              "raysmith_save_refused_touched.png"));
      }
    }
    EXPECT_TRUE(raysmithtest::readFile(file) == ours);
    EXPECT_TRUE(window().bIsChanged());
    const std::string copy = demo.folder + (isContainer ? "saved.qvr" : "saved.qvl");
    std::error_code ec;
    fs::remove(copy, ec);
    {
      vcl::TScriptedAnswers answers;  // no message
      answers.expectSaveFile(copy);
      form->miFileSaveAs->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
    }
    EXPECT_TRUE(raysmithtest::readFile(file) == ours);
    ASSERT_TRUE(fs::exists(copy));
    if (isContainer) {
      EXPECT_TRUE(recordsOf(copy) == ours.substr(0, headerOffset(ours)));
      EXPECT_EQ(headerOf(copy).sReadString("Allgemein", "Kunde", ""), "Neukunde");
    } else {
      QVMemIniFile saved;
      saved.vReadFromIniFile(copy);
      EXPECT_EQ(saved.sReadString("Allgemein", "Kunde", ""), "Neukunde");
    }
    EXPECT_EQ(std::string(window().pcGetFilename()), copy);
    EXPECT_FALSE(window().bIsChanged());
    form->miFileCloseClick();
    fs::remove(copy, ec);
  }
  // The change time alone: the edit is saved onto the file itself.
  for (const char* shell : {"touch -a sample.qvr", "ln sample.qvr link.qvr && rm link.qvr",
                            "mv sample.qvr away.qvr && mv away.qvr sample.qvr"}) {
    SCOPED_TRACE(shell);
    writeMeasurement(container);
    ASSERT_NO_FATAL_FAILURE(open(container));
    ASSERT_NO_FATAL_FAILURE(editCustomer("Neukunde"));
    qvtest::waitForNewFileTimes(container);
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + demo.folder + "' && " + shell}).exitCode, 0);
    {
      vcl::TScriptedAnswers answers;  // no message
      form->miFileSave->trigger();
    }
    EXPECT_FALSE(window().bIsChanged());
    EXPECT_EQ(headerOf(container).sReadString("Allgemein", "Kunde", ""), "Neukunde");
    form->miFileCloseClick();
  }
}

// Another program changes the open container or LID file while the spectrum import asks
// whether the file's spectra are to be replaced (replaces it by another file, writes 4 bytes
// into it, deletes it); OK: the import is refused naming the file, and nothing is written.
// The LID replacement with the open container as its source, after another program's change,
// is refused the same way before the copy is made. Every file keeps the bytes it had after
// their change, and the window shows what it read.
TEST_F(HeldFile, AnImportOrLidReplacementFromTheOpenFileAfterAnotherProgramsChangeIsRefused) {
  const std::string container = demo.container;
  const std::string lid = demo.folder + "lamp.qvl";
  const std::string theirs = demo.folder + "theirs.qvr";
  const std::string away = demo.folder + "away";
  const std::string txt = demo.folder + "lamp.txt";
  {
    std::ofstream f(txt, std::ios::binary);
    for (int wl = 400; wl <= 700; wl += 10) f << wl << ' ' << 0.001 * wl << "\r\n";
  }
  struct TChange {
    const char* name;
    std::function<void(const std::string& file, const std::string& their)> change;
  } changes[] = {
      {"replaced by another file",
       [&](const std::string& file, const std::string& their) {
         ASSERT_EQ(qvtest::runProgram({"/bin/mv", file, away}).exitCode, 0);
         ASSERT_EQ(qvtest::runProgram({"/bin/cp", their, file}).exitCode, 0);
       }},
      {"4 bytes written into it",
       [&](const std::string& file, const std::string&) {
         const size_t at = raysmithtest::readFile(file).find("Kunde=");
         ASSERT_NE(at, std::string::npos);
         ASSERT_TRUE(qvtest::anotherProgramWritesInto(file, (long long)at + 6, "ZZZZ"));
       }},
      {"deleted",
       [&](const std::string& file, const std::string&) {
         ASSERT_EQ(qvtest::runProgram({"/bin/rm", file}).exitCode, 0);
       }}};
  using TRun = std::function<void(vcl::TScriptedAnswers&, const std::function<void()>& change)>;
  // The import into file: the change comes while the user reads the question whether the
  // file's spectra are to be replaced.
  auto importInto = [&](const std::string& file) -> TRun {
    return [&, file](vcl::TScriptedAnswers& a, const std::function<void()>& change) {
      a.expectOpenFile(txt, 5)
          .expectMessage("enthält bereits gültige Spektren", std::function<int()>([&] {
                           change();
                           return vcl::IDOK;
                         }))
          .expectMessage("Die Datei '" + file + "' wird nicht geschrieben: ein anderes Programm hat sie geändert");
      form->miQvlQvrAddSpectrum->trigger();
    };
  };
  struct TCommand {
    const char* name;
    bool onLid;
    // Runs the command; change comes at the moment the user has the question or dialog before
    // the command acts.
    TRun run;
  } commands[] = {
      {"spectrum import into the container", false, importInto(container)},
      {"spectrum import into the LID file", true, importInto(lid)},
      {"LID replaced, the open container its source", false,
       [&](vcl::TScriptedAnswers& a, const std::function<void()>& change) {
         change();
         a.expectOpenFile(lid).expectOpenFile(container).expectSaveFile(demo.folder + "merged.qvr");
         a.expectMessage("Die Datei '" + container + "' hat ein anderes Programm geändert, seit sie hier geöffnet");
         form->QVLDateiinQVRDateieinfgen1->trigger();
       }},
  };
  form->vParseCommandLine({"-g", "-x"});
  for (const TCommand& command : commands)
    for (const TChange& change : changes) {
      SCOPED_TRACE(std::string(command.name) + ", " + change.name);
      std::error_code ec;
      for (const std::string& gone : {away, demo.folder + "merged.qvr"}) fs::remove(gone, ec);
      writeMeasurement(container);  // with its spectra
      TSplitMergeQVLQVR().ulSplit(container.c_str(), lid.c_str());
      // Their file: another measurement with its results, another customer.
      qvsample::TSampleOptions options = raysmithtest::smallSample();
      options.bResults = true;
      options.dDeltaPhi = 45;
      qvsample::writeSampleContainer(theirs, options);
      const std::string theirLid = demo.folder + "theirs.qvl";
      TSplitMergeQVLQVR().ulSplit(theirs.c_str(), theirLid.c_str());
      const std::string file = command.onLid ? lid : container;
      ASSERT_NO_FATAL_FAILURE(open(file));
      const std::string shown = window().pGetIniFile()->sGetFileText();
      form->miToolsClick();
      std::map<std::string, std::string> afterTheirs;
      vcl::TScriptedAnswers answers;
      command.run(answers, [&] {
        ASSERT_NO_FATAL_FAILURE(change.change(file, command.onLid ? theirLid : theirs));
        afterTheirs = folderBytes(demo.folder);
      });
      EXPECT_EQ(answers.uPending(), 0u);
      std::map<std::string, std::string> now = folderBytes(demo.folder);
      now.erase(demo.config);
      afterTheirs.erase(demo.config);
      EXPECT_TRUE(now == afterTheirs);
      EXPECT_EQ(window().pGetIniFile()->sGetFileText(), shown);
      vcl::TScriptedAnswers closing;
      form->miFileCloseClick();
    }
}

}  // namespace

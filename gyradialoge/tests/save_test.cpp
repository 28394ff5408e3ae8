// Saving a result and the close question.
#include <sys/stat.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FileInUse.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "PausedSave.h"
#include "QVRayFile.h"
#include "ResultFixture.h"
#include "TIniFileEditForm.h"
#include "TGyra530Config.h"
#include "qvexception.h"
#include "TDoubleEdit.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TScriptedAnswers.h"
#include "TWrapEdit.h"
#include "TextCodec.h"
#include "TestEnvironment.h"
#include "qvexception.h"
#include "qvutils_ini.h"

using gyratest::ResultTest;
namespace fs = std::filesystem;

namespace {

// Types a new customer into the general page as a user would, key by key, and ends the entry
// by leaving the field: a click on the first entry's label.
void editCustomer(TGyraResultForm& f, const char* text) {
  auto* e = qobject_cast<TWrapEdit*>(f.pGetIniFileEditForm()->pGetControl("Allgemein", "Kunde"));
  ASSERT_TRUE(e);
  f.show();
  ASSERT_TRUE(e->isVisible());
  qvtest::vTypeKeys(*e, QString::fromUtf8(text), 0);
  QTest::mouseClick(f.pGetIniFileEditForm()->pGetTree()->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_FALSE(e->hasFocus());
}

QVMemIniFile readIni(const std::string& path) {
  QVMemIniFile f;
  f.vReadFromIniFile(path);
  return f;
}

uint32_t headerOffset(const std::string& bytes) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + 8, 4);
  return v;
}

// Files of the folder (no temporary leftovers).
std::vector<std::string> folder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ResultTest, EditedLidFileSavedUnderNewNameReadsBack) {
  const std::string qvl = writeQvl("a.qvl", "[GeometryParam]\nInfo=alt\nSaveIgnoredRays=1\n[TransformRaysParam]\nTx=4\n");
  const std::string target = path("b.qvl");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvl));
  editCustomer(*f, "Neukunde");
  EXPECT_TRUE(f->bIsChanged());
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target);
    f->btSpeichern->click();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, qvl);
  }
  EXPECT_EQ(std::string(f->pcGetFilename()), target);
  EXPECT_FALSE(f->bIsChanged());
  const QVMemIniFile saved = readIni(target);
  EXPECT_EQ(saved.sReadString("Allgemein", "Kunde", ""), "Neukunde");
  EXPECT_EQ(saved.sReadString("Extra", "A", ""), "alpha");
  EXPECT_FALSE(saved.bValueExists("GeometryParam", "Info"));
  EXPECT_FALSE(saved.bValueExists("GeometryParam", "SaveIgnoredRays"));
  EXPECT_FALSE(saved.bSectionExists("TransformRaysParam"));
  EXPECT_TRUE(saved.bSectionExists("Lvk/Data"));
  EXPECT_EQ(readIni(qvl).sReadString("Allgemein", "Kunde", ""), "ACME");  // the source stays
  // After "Speichern unter..." closing without further edits gives mrOk.
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& w) {
      w.btSpeichern->click();
      w.btOk->click();
    });
    answers.expectSaveFile(path("c.qvl"));
    EXPECT_EQ(vcl::iShowModal(*f), vcl::mrOk);
  }
  EXPECT_TRUE(fs::exists(path("c.qvl")));
  for (const std::string& name : folder(qvtest::testDir()))  // no temporary file is left
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// Showing a result reads its burn-in, pole-monitoring and device sections; saving the file
// under another name without editing them writes them as they were: no read adds a key.
TEST_F(ResultTest, SavingAfterOpeningAddsNoKeysToTheResultSections) {
  const char* sections =
      "[BurnIn]\nMinBurnInTimeS=1800\nGraphicFileName=burnin.png\nResultData=1 2 3|4 5 6\n"
      "[PoleMonitoring]\nNumber=1\n";
  const std::string qvl = writeQvl("a.qvl", sections);
  const std::string target = path("b.qvl");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvl));
  editCustomer(*f, "Neukunde");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target);
    f->btSpeichern->click();
  }
  const QVMemIniFile source = readIni(qvl), saved = readIni(target);
  for (const char* section : {"BurnIn", "PoleMonitoring"}) {
    std::vector<std::string> want, got;
    source.vReadSection(section, want);
    saved.vReadSection(section, got);
    EXPECT_EQ(got, want) << section;
  }
  EXPECT_EQ(saved.sReadString("Allgemein", "Kunde", ""), "Neukunde");
}

// Every entry of the sections whose names begin with one of the prefixes, as "section|key=value".
std::vector<std::string> sectionEntries(const std::string& path, const std::vector<std::string>& prefixes) {
  const QVMemIniFile ini = readIni(path);
  std::vector<std::string> lines;
  for (const auto& section : ini.rGetSections()) {
    const bool wanted = std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
      return section.name.size() >= p.size() && qv::iequals(std::string_view(section.name).substr(0, p.size()), p);
    });
    if (!wanted) continue;
    for (const auto& e : section.entries) lines.push_back(section.name + "|" + e.key + "=" + e.value);
  }
  return lines;
}

// The entries of one list that the other lacks, each marked with the list it is in ("-" a, "+" b).
std::vector<std::string> entriesDiffering(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  for (const auto& e : a)
    if (std::find(b.begin(), b.end(), e) == b.end()) out.push_back("- " + e);
  for (const auto& e : b)
    if (std::find(a.begin(), a.end(), e) == a.end()) out.push_back("+ " + e);
  return out;
}

// Saves the window's file under target through "Speichern unter...", as the user does.
void saveAs(TGyraResultForm& f, const std::string& target) {
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(target);
  f.btSpeichern->click();
}

// The photometer LIDs keep the flux they were measured with. A save without edits writes every
// LID section as it was read, in either language; a flux the user types on the general page
// goes into all three LIDs.
TEST_F(ResultTest, LidSectionsKeepTheirBytesUnlessTheFluxIsEdited) {
  std::string photometer;
  {
    QVMemIniFile ini;
    for (const auto& [section, flux] : {std::pair{"PhotoLvk", 715.1667}, std::pair{"CamPhotoLvk", 717.286}}) {
      Gyra::TLvkData lvk;
      lvk.vSetLvkMeasureParam(0, true, 0, 360, 30, 0, 180, 30);
      for (int c = 0; c < lvk.iGetMc(); ++c)
        for (int g = 0; g < lvk.iGetNg(); ++g) lvk.vSetLichtstaerke(c, g, 99 + c + 2 * g);
      lvk._vCalcIMaxPosition();
      lvk.vSetLichtstrom(flux);
      lvk.vWriteIni(&ini, section, true);
    }
    photometer = ini.sGetFileText();
  }
  const std::string qvl = writeQvl("m.qvl", photometer);
  const std::vector<std::string> lids = {"Lvk", "PhotoLvk", "CamPhotoLvk"};
  const std::vector<std::string> read = sectionEntries(qvl, lids);
  ASSERT_GT(read.size(), 40u);
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    auto f = makeForm(50, 3, false, 2);
    ASSERT_TRUE(f->bLoadFile(qvl));
    ASSERT_GT(f->rGetPhotoLvkData().iGetMc(), 0);
    const std::string target = path(english ? "same_en.qvl" : "same_de.qvl");
    saveAs(*f, target);
    std::vector<std::string> saved = sectionEntries(target, lids);
    // The operating efficiency is the window's own entry, worked out whenever it shows the file
    // (800 lm of the lamp, 720 lm of the LID); every other entry is as it was read, in its order.
    std::erase(saved, "Lvk|Betriebswirkungsgrad=90");
    EXPECT_EQ(entriesDiffering(read, saved), std::vector<std::string>{});
    EXPECT_EQ(saved, read);
  }
  TLanguage::setDeutsch();

  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(qvl));
  f->show();
  auto* flux = qobject_cast<TDoubleEdit*>(f->pGetIniFileEditForm()->pGetControl("Lvk", "Lichtstrom"));
  ASSERT_NE(flux, nullptr);
  flux->setFocus();
  flux->lineEdit()->selectAll();
  QTest::keyClicks(flux, "750");
  QTest::keyClick(flux, Qt::Key_Return);
  saveAs(*f, path("flux.qvl"));
  const QVMemIniFile saved = readIni(path("flux.qvl"));
  for (const std::string section : {"Lvk", "PhotoLvk", "CamPhotoLvk"}) {
    EXPECT_DOUBLE_EQ(saved.dReadFloat(section, "Lichtstrom", 0), 750) << section;
    // The intensities stay: they are per 1000 lm.
    const std::vector<std::string> data = {section + "/Data"};
    EXPECT_EQ(sectionEntries(path("flux.qvl"), data), sectionEntries(qvl, data)) << section;
    // Its maximum is its largest value as written by the flux written beside it: it changes by
    // the flux's scale (it kept the flux read and rewrote the rounded table's maximum).
    QVMemIniFile text = saved;
    Gyra::TLvkData lid;
    lid.vReadIni(&text, section.c_str());
    double max = 0;
    for (double v : lid.rGetValues()) max = std::max(max, v);
    EXPECT_DOUBLE_EQ(saved.dReadFloat(section, "Lichtstaerkemaximum", 0), max * 750 / lid.dGetBasis()) << section;
  }
}

TEST_F(ResultTest, FirstSaveAsProposesDateAndTime) {
  auto f = makeForm(50, 3, false);
  vcl::TScriptedAnswers answers;
  answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
  EXPECT_FALSE(f->bSaveAs());
  EXPECT_TRUE(std::regex_match(answers.rLastFileRequest().sFileName, std::regex("[0-9]{12}")))
      << answers.rLastFileRequest().sFileName;
}

// A save without edits writes the file as it was read, byte for byte, with or without a target
// geometry in its header: the geometry's description that the page shows is the window's own
// text (a header without a geometry gained an empty [GeometryParam]).
TEST_F(ResultTest, ASaveWithoutEditsWritesTheContainerAsRead) {
  const std::string withGeometry = writeContainer("geometry.qvr");
  const std::string without = writeContainer("plain.qvr");
  for (const std::string& file : {withGeometry, without}) {
    // Saved once by the container library, as the measuring program leaves its files, with
    // the operating efficiency the window works out for it (a key the window writes); the
    // measuring program's container records no target geometry.
    editContainerHeader(file, [&](void* header) {
      ASSERT_EQ(ulIniFile_WriteStringA(header, "Lvk", "Betriebswirkungsgrad", "90"), 0u);
      if (file == without)
        for (const char* section : {"GeometryParam", "TransformRaysParam"}) ulIniFile_DeleteSectionA(header, section, 1);
    });
  }
  ASSERT_EQ(gyratest::readBytes(without).find("[GeometryParam]"), std::string::npos);
  for (const std::string& file : {withGeometry, without}) {
    SCOPED_TRACE(file);
    auto f = makeForm(50, 3, false);
    ASSERT_TRUE(f->bLoadFile(file));
    EXPECT_NE(f->pGetIniFileEditForm()->sReadString("GeometryParam", "Info", ""), "") << "the page shows it";
    const std::string copy = file + ".copy.qvr";
    saveAs(*f, copy);
    EXPECT_TRUE(gyratest::readBytes(copy) == gyratest::readBytes(file));
    EXPECT_FALSE(f->bIsChanged());
  }
}

TEST_F(ResultTest, SavedContainerKeepsItsRecordsUnderTheNewHeader) {
  const std::string qvr = writeContainer("m.qvr");
  const std::string before = gyratest::readBytes(qvr);
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvr));
  editCustomer(*f, "Neukunde");
  // Saved as a copy: geometry kept while "SpeichernFlag" is 1.
  const std::string copy = path("copy.qvr");
  ASSERT_TRUE(f->bSaveFile(copy));
  const std::string after = gyratest::readBytes(copy);
  const uint32_t offset = headerOffset(before);
  ASSERT_GT(after.size(), offset);
  EXPECT_EQ(after.substr(0, offset), before.substr(0, offset));
  {
    Gyra::TImageRayFileRead r;
    r.vOpen(copy.c_str(), true, true);
    EXPECT_EQ(r.iGetNumberImages(), 3);
    EXPECT_EQ(r.rGetHeader().sReadString("Allgemein", "Kunde", ""), "Neukunde");
    EXPECT_TRUE(r.rGetHeader().bSectionExists("TransformRaysParam"));
    EXPECT_FALSE(r.rGetHeader().bValueExists("GeometryParam", "Info"));
  }
  // Saved over itself with the flag cleared: the reader comes back on the new file.
  f->pGetIniFileEditForm()->vSetControlState("GeometryParam", "SpeichernFlag", 0);
  ASSERT_TRUE(f->bSaveFile(qvr));
  EXPECT_TRUE(f->pGetRayFile()->bIsOpen());
  EXPECT_EQ(f->pGetRayFile()->rGetHeader().sReadString("Allgemein", "Kunde", ""), "Neukunde");
  EXPECT_FALSE(f->pGetRayFile()->rGetHeader().bSectionExists("TransformRaysParam"));
  EXPECT_FALSE(f->pGetRayFile()->rGetHeader().bSectionExists("GeometryParam/RayTracer"));
  EXPECT_EQ(gyratest::readBytes(qvr).substr(0, offset), before.substr(0, offset));
  // A LID file written from the container never carries the geometry.
  f->pGetIniFileEditForm()->vSetControlState("GeometryParam", "SpeichernFlag", 1);
  ASSERT_TRUE(f->bSaveFile(path("lid.qvl")));
  const QVMemIniFile lid = readIni(path("lid.qvl"));
  EXPECT_FALSE(lid.bSectionExists("TransformRaysParam"));
  EXPECT_FALSE(lid.bSectionExists("GeometryParam/RayTracer"));
  EXPECT_TRUE(lid.bSectionExists("Lvk/Data"));
}

// A new name in a write-protected folder is a file that cannot be made, not one that cannot be
// overwritten (there is none).
TEST_F(ResultTest, ProtectedTargetsShowTheirMessageAndChangeNothing) {
  struct {
    const char* name;
    bool lockFile;
    const char* target;
    const char* message;
  } cases[] = {
      {"readonly", true, "a.qvl", "Die Datei '%s'\nist schreibgeschützt und kann nicht überschrieben werden."},
      {"lockedfolder", false, "a.qvl", "Die Datei '%s'\nkann nicht überschrieben werden (Zugriff verweigert)."},
      {"newname", false, "b.qvl", "Die Datei '%s'\nkann nicht angelegt werden (Zugriff verweigert)."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = qvtest::testDir() / c.name;
    fs::create_directories(dir);
    const std::string qvl = writeQvl(std::string(c.name) + "/a.qvl");
    const std::string target = (dir / c.target).string();
    auto f = makeForm(50, 3, false);
    ASSERT_TRUE(f->bLoadFile(qvl));
    editCustomer(*f, "Neukunde");
    const std::string before = gyratest::readBytes(qvl);
    chmod(c.lockFile ? qvl.c_str() : dir.c_str(), c.lockFile ? 0444 : 0555);
    {
      vcl::TScriptedAnswers answers;
      answers.expectMessage(qv::format(c.message, target.c_str()));
      EXPECT_FALSE(f->bSaveFile(target));
    }
    chmod(qvl.c_str(), 0644);
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(gyratest::readBytes(qvl), before);
    EXPECT_EQ(folder(dir), std::vector<std::string>{"a.qvl"});
  }
}

// The close question in edit mode with a change: Yes saves (mrOk), No refuses (mrNo),
// Cancel keeps the window open; view mode never asks.
TEST_F(ResultTest, CloseQuery) {
  struct {
    const char* name;
    bool readOnly;
    int answer;  // 0: no question
    int result;
    bool stillOpen;
    bool saved;
  } cases[] = {{"view", true, 0, vcl::mrNo, false, false},
               {"yes", false, vcl::IDYES, vcl::mrOk, false, true},
               {"no", false, vcl::IDNO, vcl::mrNo, false, false},
               {"cancel", false, vcl::IDCANCEL, vcl::mrCancel, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string qvl = writeQvl(std::string(c.name) + ".qvl");
    auto f = makeForm(50, 3, c.readOnly);
    ASSERT_TRUE(f->bLoadFile(qvl));
    editCustomer(*f, "Neukunde");
    if (c.readOnly) f->bSetChange(true);
    vcl::TScriptedAnswers answers;
    bool open = false;
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& w) {
      w.btOk->click();
      open = w.isVisible();
    });
    if (c.answer) answers.expectMessage("wurde geändert.\r\nMöchten Sie die vorgenommenen Änderungen speichern?", c.answer);
    EXPECT_EQ(vcl::iShowModal(*f), c.result);
    EXPECT_EQ(open, c.stillOpen);
    EXPECT_EQ(readIni(qvl).sReadString("Allgemein", "Kunde", ""), c.saved ? "Neukunde" : "ACME");
  }
  // The settings were written on closing.
  EXPECT_TRUE(getGyraGlobalConfig().bCommonEntryExists("GyraResultForm", "NormCdKLm"));
  EXPECT_TRUE(getGyraGlobalConfig().bCommonEntryExists("GyraResultForm", "Width"));
}

}  // namespace

namespace {

// A LID file that cannot be written is reported; the target and its folder stay as they were.
TEST_F(ResultTest, FailedLidWriteLeavesTheTarget) {
  const std::string qvl = writeQvl("a.qvl");
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvl));
  editCustomer(*f, "Neukunde");
  // A new flux makes the save write the LID, whose values no longer fill its grid: it cannot be written.
  f->pGetIniFileEditForm()->vWriteString("Lvk", "Lichtstrom", "800");
  f->rGetLvkData().rGetValues().pop_back();
  const std::string before = gyratest::readBytes(qvl);
  const auto files = folder(qvtest::testDir());
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("");
    EXPECT_FALSE(f->bSaveFile(qvl));
    EXPECT_NE(answers.vsRequests().at(0).find("Fehler"), std::string::npos);
  }
  EXPECT_FALSE(qv::hasPendingError());
  EXPECT_EQ(gyratest::readBytes(qvl), before);
  EXPECT_EQ(folder(qvtest::testDir()), files);
  EXPECT_TRUE(f->bIsChanged());
}

// Two windows of one program hold one file (a container or LID): after the first has saved
// it, the second's save onto its name is refused saying it was saved in another window of
// this program (it said another program changed it), and the first's version stays; the
// second's edit can still be saved under another name.
TEST_F(ResultTest, ASaveAfterAnotherWindowSavedTheFileNamesThatWindow) {
  const std::string qvr = writeContainer("m.qvr"), qvl = writeQvl("a.qvl");
  for (const std::string& file : {qvr, qvl}) {
    SCOPED_TRACE(file);
    auto first = makeForm(50, 3, false), second = makeForm(50, 3, false);
    ASSERT_TRUE(first->bLoadFile(file));
    ASSERT_TRUE(second->bLoadFile(file));
    editCustomer(*first, "Erster");
    editCustomer(*second, "Zweiter");
    ASSERT_TRUE(first->bSaveFile(file));
    const std::string saved = gyratest::readBytes(file);
    qvtest::vInEachLanguage([&](const std::string& language) {
      const std::string refusal = qvtest::errorText([&] { second->bSaveFile(file); });
      EXPECT_NE(refusal.find(language == "de"
                                 ? "Die Datei '" + file +
                                       "' wird nicht geschrieben: sie wurde in einem anderen Fenster dieses Programms "
                                       "gespeichert"
                                 : "File '" + file + "' is not written: it was saved in another window of this program"),
                std::string::npos)
          << refusal;
    });
    EXPECT_EQ(gyratest::readBytes(file), saved);
    EXPECT_TRUE(second->bIsChanged());
    const std::string copy = file + ".copy" + fs::path(file).extension().string();
    ASSERT_TRUE(second->bSaveFile(copy));
    const auto customer = [&](const std::string& path) {
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ".qvl") == 0)
        return readIni(path).sReadString("Allgemein", "Kunde", "");
      Gyra::TImageRayFileRead r;
      r.vOpen(path.c_str(), true, true);
      return r.rGetHeader().sReadString("Allgemein", "Kunde", "");
    };
    EXPECT_EQ(customer(file), "Erster");
    EXPECT_EQ(customer(copy), "Zweiter");
  }
}

// "Speichern unter..." onto a full disk names the file the user chose, for a container and for a
// LID file, in the screen's language; the scratch file the save writes first (".s.qvr.~rs…tmp")
// is no file of the user's and is not named. Nothing is left on the disk.
TEST_F(ResultTest, SaveOntoAFullDiskNamesTheChosenFile) {
  qvtest::TSmallDisk disk(qvtest::testDir() / "disk", "64k");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  const std::string qvr = writeContainer("m.qvr"), qvl = writeQvl("a.qvl");
  const struct {
    std::string source;
    const char* target;
  } cases[] = {{qvr, "s.qvr"}, {qvl, "s.qvl"}};
  qvtest::vInEachLanguage([&](const std::string& language) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.target) + " " + language);
      auto f = makeForm(50, 3, false);
      ASSERT_TRUE(f->bLoadFile(c.source));
      editCustomer(*f, "Neukunde");
      disk.vFillUpTo(0);
      const std::string target = (disk.path() / c.target).string();
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(target).expectMessage("");
      f->btSpeichern->click();
      ASSERT_EQ(answers.vsRequests().size(), 2u);
      const std::string message = answers.vsRequests()[1];
      qvtest::vExpectMessageNamesFileInScreenLanguage(message, target);
      EXPECT_EQ(message.substr(0, message.find("\ndetails: ")).find(".~rs"), std::string::npos) << message;
      EXPECT_EQ(folder(disk.path()), std::vector<std::string>{"filler"});
      EXPECT_TRUE(f->bIsChanged());
    }
  });
}

// Another program replaced the window's file (a container or LID) since it was opened: a save
// onto its name is refused naming the file and what happened, and the other program's version
// stays; "Speichern unter ..." writes this version, a container with the records of the file
// the window opened.
TEST_F(ResultTest, AFileReplacedByAnotherProgramIsNotSavedOver) {
  const std::string qvr = writeContainer("m.qvr"), qvl = writeQvl("a.qvl");
  for (const std::string& file : {qvr, qvl}) {
    SCOPED_TRACE(file);
    const std::string ours = gyratest::readBytes(file);
    auto f = makeForm(50, 3, false);
    ASSERT_TRUE(f->bLoadFile(file));
    editCustomer(*f, "Neukunde");
    // Their version: the same file with one byte changed, renamed over ours.
    std::string theirs = ours;
    theirs[40] = char(theirs[40] == 'x' ? 'y' : 'x');
    const std::string scratch = file + ".new";
    std::ofstream(scratch, std::ios::binary) << theirs;
    ASSERT_EQ(qvtest::runProgram({"/bin/mv", scratch, file}).exitCode, 0);
    const std::string refusal = qvtest::errorText([&] { f->bSaveFile(file); });
    EXPECT_NE(refusal.find("Die Datei '" + file + "' wird nicht geschrieben: ein anderes Programm hat sie geändert"),
              std::string::npos)
        << refusal;
    EXPECT_EQ(gyratest::readBytes(file), theirs);
    EXPECT_TRUE(f->bIsChanged());
    const std::string copy = file + ".copy" + fs::path(file).extension().string();
    ASSERT_TRUE(f->bSaveFile(copy));
    const std::string saved = gyratest::readBytes(copy);
    if (file == qvr) {
      EXPECT_EQ(saved.substr(0, headerOffset(ours)), ours.substr(0, headerOffset(ours)));
      Gyra::TImageRayFileRead r;
      r.vOpen(copy.c_str(), true, true);
      EXPECT_EQ(r.rGetHeader().sReadString("Allgemein", "Kunde", ""), "Neukunde");
    } else {
      EXPECT_EQ(readIni(copy).sReadString("Allgemein", "Kunde", ""), "Neukunde");
    }
  }
}

// Another program of this system saves the window's file (a container through the container-file
// library, a LID file as any save made from the file it read) and is paused between its check
// and its rename: the window's save of the same version waits for it, then finds the other's
// file at the name and is refused naming it; the file keeps the other's bytes, the window its
// changes, and "Speichern unter ..." writes this version. (The window's save passed its check
// while the other was paused, and one of the two saves was lost without a word.)
TEST_F(ResultTest, ASaveWaitsForAnotherProgramsSaveOfTheFileAndIsRefused) {
  const std::string qvr = writeContainer("m.qvr"), qvl = writeQvl("a.qvl");
  for (const std::string& file : {qvr, qvl}) {
    SCOPED_TRACE(file);
    const std::string theirs = file + ".theirs";  // their file as they saved it
    qvtest::TPausedSave other(file, [file, theirs] {
      if (file.size() > 4 && file.substr(file.size() - 4) == ".qvr") {
        QVRAYFILE_FUNC t{};
        QVRHANDLE h = 0;
        void* header = nullptr;
        if (ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion) != 0 || t.ulCreateHandle(&h) != 0 ||
            t.ulOpenFile(h, file.c_str()) != 0 || t.ulGetHeaderIni(h, &header) != 0 ||
            ulIniFile_WriteStringA(header, "Allgemein", "Kunde", "Andere") != 0 || t.ulSaveFile(h, nullptr, 1) != 0)
          ::_exit(2);
        t.ulDeleteHandle(&h);
      } else {
        qv::TFileInUse held;
        QVMemIniFile ini;
        ini.vReadFromFileText(qv::readWholeFileHeld(file, held), file);
        ini.vWriteString("Allgemein", "Kunde", "Andere");
        ini.vOverwriteFile(file, &held);
      }
      std::filesystem::copy_file(file, theirs);
    });
    auto f = makeForm(50, 3, false);
    ASSERT_TRUE(f->bLoadFile(file));
    ASSERT_TRUE(other.bStartAndPause());
    editCustomer(*f, "Neukunde");
    const std::string refusal = qvtest::errorText([&] { f->bSaveFile(file); });
    EXPECT_TRUE(other.bWaitedFor());
    const qvtest::ChildEnd end = other.end();
    ASSERT_TRUE(end.exited && end.exitCode == 0) << end.describe();
    EXPECT_NE(refusal.find("Die Datei '" + file + "' wird nicht geschrieben: ein anderes Programm hat sie geändert"),
              std::string::npos)
        << refusal;
    const std::string saved = gyratest::readBytes(theirs);
    EXPECT_EQ(gyratest::readBytes(file), saved);
    EXPECT_TRUE(f->bIsChanged());
    const std::string copy = file + ".copy" + fs::path(file).extension().string();
    ASSERT_TRUE(f->bSaveFile(copy));
    EXPECT_EQ(gyratest::readBytes(file), saved);
    if (file == qvr) {
      Gyra::TImageRayFileRead r;
      r.vOpen(file.c_str(), true, true);
      EXPECT_EQ(r.rGetHeader().sReadString("Allgemein", "Kunde", ""), "Andere");
      Gyra::TImageRayFileRead c;
      c.vOpen(copy.c_str(), true, true);
      EXPECT_EQ(c.rGetHeader().sReadString("Allgemein", "Kunde", ""), "Neukunde");
    } else {
      EXPECT_EQ(readIni(file).sReadString("Allgemein", "Kunde", ""), "Andere");
      EXPECT_EQ(readIni(copy).sReadString("Allgemein", "Kunde", ""), "Neukunde");
    }
  }
}

}  // namespace

namespace {

// Where the window's own save puts its container in place, another program renames its
// version over the name at once (at the second sync of the folder: the first is the library's
// scratch file).
std::string gSyncFolder, gTheirVersion, gSavedName;
int gFolderSyncs = 0;
void replaceAtTheSavesFolderSync(const std::string& synced) {
  if (synced != gSyncFolder || ++gFolderSyncs != 2 || gTheirVersion.empty()) return;
  EXPECT_EQ(qvtest::runProgram({"/bin/cp", gTheirVersion, gSavedName + ".new"}).exitCode, 0);
  EXPECT_EQ(qvtest::runProgram({"/bin/mv", gSavedName + ".new", gSavedName}).exitCode, 0);
  gTheirVersion.clear();
}

// The window holds the very container its save renamed into place, not what the name leads to
// a moment later: another program's version put there right after the save is not taken for
// the window's, and the next save onto the name is refused, leaving theirs.
TEST_F(ResultTest, ASaveHoldsTheContainerItWroteNotWhatTheNameLeadsToLater) {
  const std::string qvr = writeContainer("m.qvr");
  gTheirVersion = writeContainer("theirs.qvr", "[Theirs]\nA=1\n");
  const std::string theirs = gyratest::readBytes(gTheirVersion);
  gSavedName = qvr;
  gSyncFolder = qv::sFolderOf(qvr);
  gFolderSyncs = 0;
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(qvr));
  editCustomer(*f, "Neukunde");
  {
    const qv::TSyncObserverGuard observer(replaceAtTheSavesFolderSync);
    ASSERT_TRUE(f->bSaveFile(qvr));
  }
  ASSERT_TRUE(gTheirVersion.empty());
  ASSERT_EQ(gyratest::readBytes(qvr), theirs);
  const std::string refusal = qvtest::errorText([&] { f->bSaveFile(qvr); });
  EXPECT_NE(refusal.find("Die Datei '" + qvr + "' wird nicht geschrieben: ein anderes Programm hat sie geändert"),
            std::string::npos)
      << refusal;
  EXPECT_EQ(gyratest::readBytes(qvr), theirs);
  EXPECT_EQ(f->pGetRayFile()->rGetHeader().sReadString("Allgemein", "Kunde", ""), "Neukunde");  // what it saved
}

}  // namespace

namespace {

// Two windows of this program hold one LID file; the second saves a new version of it. The first
// follows it (reads what this program wrote) when it has no edits of its own; its unsaved edits
// are never dropped unasked: it keeps them, and its save onto the file is then refused.
TEST_F(ResultTest, AWindowFollowsWhatThisProgramWroteButNeverDropsItsEditsUnasked) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "with edits of its own" : "without edits");
    const std::string qvl = writeQvl(edited ? "edited.qvl" : "plain.qvl");
    auto first = makeForm(50, 3, false);
    auto second = makeForm(50, 3, false);
    ASSERT_TRUE(first->bLoadFile(qvl));
    ASSERT_TRUE(second->bLoadFile(qvl));
    if (edited) editCustomer(*first, "Erster");
    EXPECT_FALSE(first->bFollowFile());  // nothing happened yet
    editCustomer(*second, "Zweiter");
    ASSERT_TRUE(second->bSaveFile(qvl));
    EXPECT_EQ(first->bFollowFile(), !edited);
    EXPECT_EQ(first->pGetIniFileEditForm()->sReadString("Allgemein", "Kunde", ""), edited ? "Erster" : "Zweiter");
    EXPECT_EQ(first->bIsChanged(), edited);
    if (edited) {
      const std::string refusal = qvtest::errorText([&] { first->bSaveFile(qvl); });
      EXPECT_NE(refusal.find("Die Datei '" + qvl + "' wird nicht geschrieben"), std::string::npos) << refusal;
      EXPECT_EQ(readIni(qvl).sReadString("Allgemein", "Kunde", ""), "Zweiter");
      EXPECT_TRUE(first->bFollowFile(true));  // the user chose to drop them
      EXPECT_EQ(first->pGetIniFileEditForm()->sReadString("Allgemein", "Kunde", ""), "Zweiter");
      EXPECT_FALSE(first->bIsChanged());
    }
  }
}

}  // namespace

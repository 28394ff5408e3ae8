#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TLvkConverterForm.h"
#include "TLvkData.h"
#include "TLvkFilterInfoForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kIdle = "Status: keine aktuelle Konvertierung";
constexpr const char* kDone = "Status: Konvertierung beendet";
constexpr const char* kFailed = "Status: Fehler, Konvertierung abgebrochen";

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string path(const std::string& name) { return (qvtest::testDir() / name).string(); }

// The configuration names these filter libraries, in this order.
void configure(std::initializer_list<const char*> filters, const std::string& extra = "") {
  std::string text = "[LvkFilter]\nNumber=" + std::to_string(filters.size()) + "\nCurrent=0\n";
  int i = 0;
  for (const char* f : filters) text += "[LvkFilter/Filter" + std::to_string(i++) + "]\nLibrary=" + f + "\n";
  text += extra;
  const std::string config = qvtest::configFile().string();
  std::ofstream(config, std::ios::binary) << text;
  getGyraGlobalConfig().Init(config);
}

// A LID file (the same text for ".qvl" and ".ref").
std::string writeLid(const std::string& name) {
  Gyra::TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 15, 0, 180, 5);
  for (int c = 0; c < lvk.iGetMc(); ++c)
    for (int g = 0; g < lvk.iGetNg(); ++g) lvk.vSetLichtstaerke(c, g, 100 + c + g);
  lvk._vCalcIMaxPosition();
  lvk.vSetLichtstrom(1000);
  QVMemIniFile ini;
  ini.vWriteString("Allgemein", "Name", "Leuchte");
  lvk.vWriteIni(&ini, "Lvk", true);
  const std::string p = path(name);
  ini.vOverwriteFile(p);
  return p;
}

class LvkExport : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override { TLanguage::setDeutsch(); }
  // The user picks a source (and, when given, a destination) and converts.
  void convert(TLvkConverterForm& f, const std::string& source, const std::string& dest = "") {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(source);
    f.btSourceFile->click();
    if (!dest.empty()) {
      answers.expectSaveFile(dest);
      f.btDestFile->click();
    }
    f.btStart->click();
  }
};

TEST_F(LvkExport, WithoutFiltersTheDialogSaysSoAndCloses) {
  configure({});
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Kein Lvk-Exportformat verfügbar.");
  TLvkConverterForm f(nullptr);
  f.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), vcl::mrCancel);
}

TEST_F(LvkExport, WritesTheFiltersFileBesideTheChosenBaseName) {
  configure({FILTER_GOOD, FILTER_FORM});
  TLvkConverterForm f(nullptr);
  ASSERT_EQ(f.coFilter->count(), 2);
  EXPECT_EQ(f.coFilter->itemText(0).toStdString(), "Testformat");
  EXPECT_FALSE(f.btStart->isEnabled());
  EXPECT_EQ(f.lbState->text().toStdString(), kIdle);
  EXPECT_EQ(f.windowTitle().toStdString(), "Lvk Export");  // no leading blank

  struct Case {
    const char* source;
    const char* dest;        // chosen in the save dialog ("" keeps the proposal)
    const char* proposal;    // the proposed destination
    const char* written;     // the filter's file
  } cases[] = {
      {"a.qvl", "", "a.txt", "a.txt"},
      {"b.ref", "", "b.txt", "b_ref.txt"},
      {"Messung.QVL", "", "Messung.txt", "Messung.txt"},
      {"c.qvl", "out", "c.txt", "out.txt"},
      {"d.ref", "out2.dat", "d.txt", "out2_ref.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string source = writeLid(c.source);
    const std::string written = path(c.written);
    convert(f, source, *c.dest ? path(c.dest) : "");
    if (!*c.dest) {
      EXPECT_EQ(f.edDestFile->text().toStdString(), path(c.proposal));
    }
    EXPECT_EQ(f.lbState->text().toStdString(), kDone);
    ASSERT_TRUE(fs::exists(written));
    EXPECT_NE(readFile(written).find("size 24 37"), std::string::npos) << readFile(written);
    // Again: the same name, the source unchanged.
    fs::remove(written);
    f.btStart->click();
    EXPECT_TRUE(fs::exists(written));
    EXPECT_EQ(f.rsGetSourceFile(), source);
  }
  // Another format keeps the destination; the state goes back to idle.
  f.coFilter->setCurrentIndex(1);
  EXPECT_EQ(f.lbState->text().toStdString(), kIdle);
  EXPECT_EQ(f.rsGetDestFile(), path("out2.dat"));
}

// The export proposes a new file beside its source (it proposed the source's name with the
// format's extension, and Start replaced that file without a word when it existed). A file
// that appears there meanwhile, or one nobody chose in the save dialog, is asked about, and
// Return keeps it; one chosen there was asked about by the dialog.
TEST_F(LvkExport, AFileThatExistsIsNeitherProposedNorReplacedWithoutAQuestion) {
  configure({FILTER_GOOD});
  TLvkConverterForm f(nullptr);
  const std::string source = writeLid("a.qvl");
  std::ofstream(path("a.txt")) << "kept";
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(source);
  f.btSourceFile->click();
  EXPECT_EQ(f.rsGetDestFile(), path("a_2.txt"));
  std::ofstream(path("a_2.txt")) << "another program's";
  answers.expectMessage("Die Datei '" + path("a_2.txt") + "' ist bereits vorhanden.\nMöchten Sie sie ersetzen?",
                        vcl::TScriptedAnswers::kReturn);
  f.btStart->click();
  EXPECT_EQ(readFile(path("a_2.txt")), "another program's");
  EXPECT_EQ(f.lbState->text().toStdString(), kIdle);
  answers.expectMessage("ist bereits vorhanden", vcl::IDYES);
  f.btStart->click();
  EXPECT_EQ(f.lbState->text().toStdString(), kDone);
  EXPECT_NE(readFile(path("a_2.txt")).find("size 24 37"), std::string::npos);
  // Chosen in the save dialog, whose own question was answered there: written at once.
  answers.expectSaveFile(path("a.txt"));
  f.btDestFile->click();
  EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
  f.btStart->click();
  EXPECT_NE(readFile(path("a.txt")).find("size 24 37"), std::string::npos);
  EXPECT_EQ(answers.uPending(), 0u);
}

TEST_F(LvkExport, RefusalsAndAFailingFilterAreReported) {
  configure({FILTER_FAILS});
  TLvkConverterForm f(nullptr);
  const std::string text = path("Messung.txt");
  std::ofstream(text) << "[Lvk]\n";
  QVMemIniFile empty;
  empty.vWriteString("Allgemein", "Name", "ohne Lvk");
  empty.vOverwriteFile(path("leer.qvl"));
  struct Case {
    std::string source;
    const char* message;
    const char* state;
  } cases[] = {
      {text, "Die Quelldatei muß die Endung *.qvl oder *.ref haben.", kIdle},
      {path("leer.qvl"), "Die Quelldatei enthält keine Lvk - Daten.", kIdle},
      {writeLid("a.qvl"), "Fehler bei der Konvertierung aufgetreten.", kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(c.source).expectMessage(c.message);
    f.btSourceFile->click();
    f.btStart->click();
    EXPECT_EQ(f.lbState->text().toStdString(), c.state);
    EXPECT_NE(answers.vsRequests().back().find("Fehler"), std::string::npos);
  }
}

TEST_F(LvkExport, InformationDialogShowsTheTextsAndStoresTheParametersOnOk) {
  configure({FILTER_GOOD, FILTER_FORM}, "[LvkFilter/Filter1/Param]\nlRows=3\nsTitle=Alt\n");
  const std::string before = readFile(qvtest::configFile().string());
  TLvkConverterForm f(nullptr);
  f.coFilter->setCurrentIndex(1);
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    vcl::TScriptedAnswers answers;
    answers.expectModal<TLvkFilterInfoForm>([ok](TLvkFilterInfoForm& info) {
      EXPECT_EQ(info.edFiltername->text().toStdString(), "Testformat");
      EXPECT_EQ(info.edFileExt->text().toStdString(), "txt");
      EXPECT_EQ(info.edVersion->text().toStdString(), "1.2");
      EXPECT_EQ(info.edDate->text().toStdString(), "2026-12-14");
      EXPECT_EQ(info.edCompany->text().toStdString(), "Testfirma");
      EXPECT_EQ(info.memoDescription->toPlainText().toStdString(),
                "Erste\n\nDritte\nLetzte, eine Zeile, die weit breiter ist als das Feld, das sie zeigt");
      // The description opens at its beginning, not scrolled sideways to the end of its last line.
      QCoreApplication::processEvents();
      EXPECT_GT(info.memoDescription->horizontalScrollBar()->maximum(), 0);
      EXPECT_EQ(info.memoDescription->horizontalScrollBar()->value(), 0);
      EXPECT_EQ(info.memoDescription->verticalScrollBar()->value(), 0);
      EXPECT_EQ(info.memoDescription->textCursor().position(), 0);
      ASSERT_TRUE(info.btParameter->isEnabled());
      info.btParameter->click();  // the filter's form changes two values; the dialog stays open
      EXPECT_EQ(info.result(), vcl::mrNone);
      (ok ? info.Button1 : info.btCancel)->click();
    });
    f.btFilterSettings->click();
    TGyra530Config& cfg = getGyraGlobalConfig();
    if (ok) {
      EXPECT_EQ(cfg.lCommonReadLong("LvkFilter/Filter1/Param", "lRows", 0), 7);
      EXPECT_EQ(cfg.CommonReadString("LvkFilter/Filter1/Param", "sTitle", ""), "Geändert");
      EXPECT_EQ(cfg.lCommonReadLong("LvkFilter/Filter0/Param", "lRows", -1), -1);
    } else {
      EXPECT_EQ(readFile(qvtest::configFile().string()), before);
    }
  }
}

TEST_F(LvkExport, InformationDialogWithoutParameterFormDisablesTheButton) {
  configure({FILTER_GOOD});
  TLvkConverterForm f(nullptr);
  vcl::TScriptedAnswers answers;
  answers.expectModal<TLvkFilterInfoForm>([](TLvkFilterInfoForm& info) {
    EXPECT_FALSE(info.btParameter->isEnabled());
    EXPECT_TRUE(info.edCompany->text().isEmpty());  // an attribute the filter does not have
    EXPECT_EQ(info.memoDescription->document()->blockCount(), 1);
  });
  f.btFilterSettings->click();
}

// The source and target file dialogs are named and offer their file types in the screen's
// language, as the buttons that open them (they read "Quelldatei" and "Zieldatei" on an
// English screen).
TEST_F(LvkExport, TheFileDialogsSpeakTheScreensLanguage) {
  configure({FILTER_GOOD});
  const std::string source = writeLid("leuchte.qvl");
  qvtest::vInEachLanguage([&](const std::string& language) {
    const bool de = language == "de";
    TLvkConverterForm f(nullptr);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(source);
    f.btSourceFile->click();
    EXPECT_EQ(answers.rLastFileRequest().sTitle, de ? "Quelldatei" : "Source file");
    EXPECT_EQ(answers.rLastFileRequest().sTitle, f.btSourceFile->text().toStdString());
    EXPECT_EQ(answers.rLastFileRequest().sFilter,
              de ? "Quorvan Lvk (*.qvl)|*.qvl|Quorvan Referenz-Photometer (*.ref)|*.ref"
                 : "Quorvan LID (*.qvl)|*.qvl|Quorvan reference photometer (*.ref)|*.ref");
    answers.expectSaveFile(path("ziel.txt"));
    f.btDestFile->click();
    EXPECT_EQ(answers.rLastFileRequest().sTitle, de ? "Zieldatei" : "Target file");
    EXPECT_EQ(answers.rLastFileRequest().sTitle, f.btDestFile->text().toStdString());
  });
}

// The export dialog after a conversion and the filter's information dialog, in both languages:
// labels, file names, the format list, the state line and the buttons show whole.
TEST_F(LvkExport, GalleryEveryTextFitsInBothLanguages) {
  configure({FILTER_GOOD, FILTER_FORM});
  const std::string source = writeLid("leuchte.qvl");
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TLvkConverterForm f(nullptr);
    f.coFilter->setCurrentIndex(1);
    convert(f, source, path("leuchte_" + language + ".txt"));
    qvtest::vCheckForm(f, "lid_export_" + language);
    vcl::TScriptedAnswers answers;
    answers.expectModal<TLvkFilterInfoForm>(
        [&](TLvkFilterInfoForm& info) { qvtest::vCheckForm(info, "lid_export_filter_info_" + language); });
    f.btFilterSettings->click();
  });
}

TEST(LvkFilterInfo, DescriptionLinesEndAtEveryLineFeed) {
  using Lines = std::vector<std::string>;
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"\n", {""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(TLvkFilterInfoForm::vsDescriptionLines(text), lines) << text;
}

}  // namespace

// File dialogs as forms use them: the filter text of the forms, the 1-based index,
// and what a dialog keeps for its next use.
#include <gtest/gtest.h>

#include "TScriptedAnswers.h"
#include "VclDialogs.h"

namespace {

using namespace vcl;

// A text that already names its patterns shows them once (it read "QVR - Datei (*.qvr) (*.qvr)").
TEST(Filters, VclFilterTextBecomesQtFilters) {
  struct Case {
    std::string vcl;
    std::vector<std::string> qt;
  } cases[] = {
      {"", {}},
      {"Bilder|*.pf;*.bmp|Alle Dateien|*.*", {"Bilder (*.pf *.bmp)", "Alle Dateien (*)"}},
      {"Container (*.qvr)|*.qvr", {"Container (*.qvr)"}},
      {"QVR - Datei (*.qvr)|*.qvr", {"QVR - Datei (*.qvr)"}},
      {"Bilder (*.pf; *.bmp)|*.bmp;*.pf|Alle Dateien (*.*)|*.*", {"Bilder (*.bmp *.pf)", "Alle Dateien (*)"}},
      {"Textdateien *.txt|*.txt", {"Textdateien (*.txt)"}},
      {"*.qvl|*.qvl", {"*.qvl"}},
      {"Bilder (*.bmp)|*.pf;*.bmp", {"Bilder (*.bmp) (*.pf *.bmp)"}},
      {"Format *.dis oder *.txt|*.dis", {"Format *.dis oder *.txt (*.dis)"}},
      {"Ohne Muster||Text|*.txt", {"Text (*.txt)"}},
      {"Nur Text", {}},
      {"Liste| *.lst ; *.LST ", {"Liste (*.lst *.LST)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(vsQtFilters(c.vcl), c.qt) << c.vcl;
  EXPECT_EQ(vsFilterPatterns("A|*.a|B|*.b;*.c", 2), (std::vector<std::string>{"*.b", "*.c"}));
  EXPECT_TRUE(vsFilterPatterns("A|*.a", 0).empty());
  EXPECT_TRUE(vsFilterPatterns("A|*.a", 2).empty());
}

TEST(FileDialogs, TheChoiceIsKeptForTheNextUse) {
  TScriptedAnswers answers;
  TOpenDialog open;
  open.Filter = "Ini|*.ini|Alle|*.*";
  open.FilterIndex = 7;  // out of range: the dialog starts on the first
  open.Title = "Konfiguration laden";
  answers.expectOpenFile("/cfg/a.ini", 2).expectOpenFile("/cfg/b.ini").expectFileDialogCancel(EFileDialogKind::Open);
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(answers.rLastFileRequest().iFilterIndex, 1);
  EXPECT_EQ(answers.rLastFileRequest().sTitle, "Konfiguration laden");
  EXPECT_EQ(open.FileName, "/cfg/a.ini");
  EXPECT_EQ(open.FilterIndex, 2);
  EXPECT_EQ(open.InitialDir, "/cfg");
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(answers.rLastFileRequest().sFileName, "/cfg/a.ini") << "the last choice is proposed";
  EXPECT_EQ(answers.rLastFileRequest().iFilterIndex, 2);
  EXPECT_EQ(open.FileName, "/cfg/b.ini");
  EXPECT_EQ(open.FilterIndex, 2) << "a dialog answered without index keeps its own";
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName, "/cfg/b.ini") << "cancelling changes nothing";
}

TEST(FileDialogs, MultiSelectGivesEveryFile) {
  TScriptedAnswers answers;
  TOpenDialog open;
  open.Options |= ofAllowMultiSelect | ofFileMustExist;
  answers.expectOpenFiles({"/m/1.qvr", "/m/2.qvr"});
  ASSERT_TRUE(open.Execute());
  EXPECT_TRUE(answers.rLastFileRequest().bMultiSelect);
  EXPECT_TRUE(answers.rLastFileRequest().bFileMustExist);
  EXPECT_EQ(open.Files, (std::vector<std::string>{"/m/1.qvr", "/m/2.qvr"}));
  EXPECT_EQ(open.FileName, "/m/1.qvr");
}

TEST(FileDialogs, SaveAddsTheDefaultExtensionAndPromptsBeforeOverwriting) {
  TScriptedAnswers answers;
  TSaveDialog save;
  save.DefaultExt = "txt";
  answers.expectSaveFile("/out/report").expectSaveFile("/out/report.csv").expectFolder("/out/pictures");
  ASSERT_TRUE(save.Execute());
  EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
  EXPECT_EQ(answers.rLastFileRequest().eKind, EFileDialogKind::Save);
  EXPECT_EQ(save.FileName, "/out/report.txt");
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName, "/out/report.csv") << "a typed extension stays";
  TFolderDialog folder;
  ASSERT_TRUE(folder.Execute());
  EXPECT_EQ(folder.FileName, "/out/pictures");
}

// A name typed without an extension takes that of the filter the user chose where it names
// one kind, else the dialog's default ("sample" with "LDT (*.ldt)" chosen was written as
// "sample", which no reader of LIDs takes).
TEST(FileDialogs, ANameWithoutExtensionTakesTheChosenFilters) {
  const std::string lid = "LDT (*.ldt)|*.ldt|IES (*.ies)|*.ies|QVL (*.qvl)|*.qvl";
  const struct {
    std::string filter, defaultExt;
    int chosen;
    std::string typed, written;
  } cases[] = {
      {lid, "", 1, "/m/sample", "/m/sample.ldt"},
      {lid, "", 2, "/m/sample", "/m/sample.ies"},
      {lid, "qvl", 1, "/m/sample", "/m/sample.ldt"},
      {lid, "", 3, "/m/sample.ldt", "/m/sample.ldt"},  // a typed extension stays
      {"Bilder|*.bmp;*.png|Alle|*.*", "png", 1, "/m/p", "/m/p.png"},
      {"Bilder|*.bmp;*.png|Alle|*.*", "png", 2, "/m/p", "/m/p.png"},
      {"Alle|*.*", "", 1, "/m/p", "/m/p"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.filter + " " + std::to_string(k.chosen));
    TScriptedAnswers answers;
    TSaveDialog save;
    save.Filter = k.filter;
    save.DefaultExt = k.defaultExt;
    answers.expectSaveFile(k.typed, k.chosen);
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, k.written);
    EXPECT_EQ(save.FilterIndex, k.chosen);
  }
}

// A dialog shared by several commands proposes each command's own kind of file beside the
// document, not the file the command before chose (a LID save proposed the container).
TEST(FileDialogs, AProposalIsOfItsOwnKindBesideTheDocument) {
  const struct {
    std::string document, tail, proposed;
  } names[] = {
      {"/m/lamp1.qvr", ".qvl", "/m/lamp1.qvl"},
      {"/m/lamp1.qvr", "_sanity_check.qvl", "/m/lamp1_sanity_check.qvl"},
      {"/m/v1.2/lamp.x.qvr", ".pf", "/m/v1.2/lamp.x.pf"},
      {"lamp1", ".qvl", "lamp1.qvl"},
      {"", ".qvl", ""},
  };
  for (const auto& c : names) EXPECT_EQ(sNameBeside(c.document, c.tail), c.proposed) << c.document;

  TScriptedAnswers answers;
  TSaveDialog save;
  save.Filter = "QVR|*.qvr";
  answers.expectSaveFile("/m/copy.qvr");
  ASSERT_TRUE(save.Execute());
  const struct {
    std::string filter, proposal, dir;
    int index;
  } proposals[] = {
      {"LDT|*.ldt|IES|*.ies|QVL|*.qvl", "/m/copy.qvl", "/m", 3},
      {"LDT|*.ldt|IES|*.ies|QVL|*.QVL", "/n/copy.Qvl", "/n", 3},
      {"Alle|*.*|QVL|*.qvl", "/n/copy.qvl", "/n", 2},
      {"LDT|*.ldt|Alle|*.*", "/o/copy.qvl", "/o", 2},
      {"LDT|*.ldt|IES|*.ies", "/o/copy.qvl", "/o", 2},  // no filter takes it: the index stays
      {"LDT|*.ldt|IES|*.ies", "", "/o", 2},            // nothing proposed, nothing carried over
  };
  for (const auto& c : proposals) {
    SCOPED_TRACE(c.filter + " " + c.proposal);
    save.Filter = c.filter;
    save.vPropose(c.proposal);
    answers.expectFileDialogCancel(EFileDialogKind::Save);
    EXPECT_FALSE(save.Execute());
    EXPECT_EQ(answers.rLastFileRequest().sFileName, c.proposal);
    EXPECT_EQ(answers.rLastFileRequest().sInitialDir, c.dir);
    EXPECT_EQ(answers.rLastFileRequest().iFilterIndex, c.index);
  }
}

}  // namespace

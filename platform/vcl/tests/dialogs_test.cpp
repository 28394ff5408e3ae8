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

}  // namespace

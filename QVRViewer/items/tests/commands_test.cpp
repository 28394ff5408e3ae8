#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include "ItemsFixture.h"
#include "TItemDialogs.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace {

class Commands : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    TLanguage::setDeutsch();
    fillContainer();
    f.ulSetChanged(h, 0);
    makePage();
  }
  // The container's order and the tree's order agree, also after saving and opening again.
  void expectOrder(uint32_t folderId, const std::string& folderCaption, const std::vector<std::string>& expected) {
    EXPECT_EQ(order(folderId), expected);
    EXPECT_EQ(treeOrder(node(folderCaption)), expected);
  }
  void expectRoot(const std::vector<std::string>& expected) {
    expectOrder(0, "Datenobjekte", expected);
    saveAndReopen();
    expectOrder(0, "Datenobjekte", expected);
  }
  void select(const std::string& caption) { ASSERT_TRUE(page->bSelectId(id(caption))); }
  std::string selected() { return page->TreeView1->currentItem()->text(0).toStdString(); }
};

TEST_F(Commands, RenameFollowsTheNameRules) {
  struct Case {
    const char* node;
    const char* typed;
    const char* message;  // "" none
    const char* caption;  // node afterwards
    const char* stored;   // element name afterwards
  } cases[] = {
      {"Notiz (.txt)", "Neu (.txt)", "", "Neu (.txt)", "Neu.txt"},
      {"Neu (.txt)", "Alt", "", "Alt (.txt)", "Alt.txt"},
      {"Leer", "Voll (1)", "", "Voll (1)", "Voll (1)"},
      // Blanks before and after a name go, as in the new-folder dialog.
      {"Alt (.txt)", "  Mitte  ", "", "Mitte (.txt)", "Mitte.txt"},
      {"Mitte (.txt)", " Alt (.txt) ", "", "Alt (.txt)", "Alt.txt"},
      {"Alt (.txt)", "a/b", "unzulässige Zeichen", "Alt (.txt)", "Alt.txt"},
      // A name the folder holds (letters of either case) asks, as a move there does; another
      // extension is another name.
      {"Voll (1)", "messungen", "Der Ordner 'Datenobjekte' enthält bereits einen Eintrag mit dem Namen 'messungen'",
       "Voll (1)", "Voll (1)"},
      {"Alt (.txt)", "Bild", "", "Bild (.txt)", "Bild.txt"},
  };
  for (const auto& c : cases) {
    QTreeWidgetItem* n = node(c.node);
    ASSERT_NE(n, nullptr);
    page->TreeView1->setCurrentItem(n);
    const uint32_t elementId = TQVRDataContainerForm::uNodeId(n);
    {
      vcl::TScriptedAnswers answers;
      if (*c.message)
        answers.expectMessage(c.message, std::string(c.message).find("bereits") != std::string::npos ? vcl::IDNO : vcl::IDOK);
      n->setText(0, c.typed);  // the in-place editor ends with this text
    }
    EXPECT_EQ(n->text(0).toStdString(), c.caption) << c.typed;
    char name[256] = {}, ext[256] = {};
    f.ulCtrGetItem(h, elementId, name, 255, ext, 255, nullptr, nullptr);
    EXPECT_EQ(std::string(ext) == ".<D>" ? std::string(name) : std::string(name) + ext, c.stored) << c.typed;
  }
  EXPECT_TRUE(page->bIsChanged());
  // The root is not editable.
  EXPECT_FALSE(page->TreeView1->topLevelItem(0)->flags() & Qt::ItemIsEditable);
  expectRoot({"Messungen", "Bild.txt", "Bild.bmp", "Voll (1)"});
}

// Renaming an element to a name its folder holds and moving one into a folder that holds its
// name ask the one question: it names the folder and the element with its extension, asks
// with the question icon, and No is the default. No leaves everything as it was, Yes goes on.
// (The rename asked with an error icon and OK/Cancel, naming neither folder nor extension.)
TEST_F(Commands, RenameAndMoveOntoANameTheFolderHoldsAskTheOneQuestion) {
  struct TFlagged : vcl::TScriptedAnswers {
    std::vector<unsigned> flags;
    int iMessageBox(const vcl::TMessageRequest& r) override {
      flags.push_back(r.uFlags);
      return TScriptedAnswers::iMessageBox(r);
    }
  };
  addItem(id("Messungen"), "notiz", ".TXT", "Grüße", 0);
  f.ulSetChanged(h, 0);
  page->pSetContainer(0);
  page->pSetContainer(h);
  const struct {
    const char* what;
    const char* element;  // selected
    std::function<void()> act;
    const char *de, *en;
    std::vector<std::string> root, inside;  // after Yes
  } cases[] = {
      {"rename", "Messwerte (.txt)", [&] { node("Messwerte (.txt)")->setText(0, "Notiz"); },
       "Der Ordner 'Messungen' enthält bereits einen Eintrag mit dem Namen 'Notiz (.txt)'.\r\nSoll der Eintrag trotzdem "
       "umbenannt werden?",
       "The folder 'Messungen' already contains an element with the name 'Notiz (.txt)'.\r\nShall the item be renamed "
       "anyway?",
       {"Messungen", "Notiz.txt", "Bild.bmp", "Leer"}, {"Notiz.txt", "Daten.bin", "notiz.TXT"}},
      {"move", "notiz (.TXT)", [&] { page->miMoveLeftItemClick(); },
       "Der Ordner 'Datenobjekte' enthält bereits einen Eintrag mit dem Namen 'notiz (.TXT)'.\r\nSoll der Eintrag "
       "trotzdem dorthin verschoben werden?",
       "The folder 'Data objects' already contains an element with the name 'notiz (.TXT)'.\r\nShall the item be "
       "moved there anyway?",
       {"Messungen", "notiz.TXT", "Notiz.txt", "Bild.bmp", "Leer"}, {"Notiz.txt", "Daten.bin"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> root = order(0), inside = order(id("Messungen"));
    for (const bool english : {false, true}) {
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      select(c.element);
      TFlagged answers;
      answers.expectMessage(english ? c.en : c.de, vcl::IDNO);
      c.act();
      ASSERT_EQ(answers.flags.size(), 1u);
      EXPECT_EQ(answers.flags[0], unsigned(vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2));
      EXPECT_EQ(order(0), root);
      EXPECT_EQ(order(id("Messungen")), inside);
      EXPECT_NE(node(c.element), nullptr) << "the tree shows it as it was";
    }
    TLanguage::setDeutsch();
    select(c.element);
    vcl::TScriptedAnswers answers;
    answers.expectMessage(c.de, vcl::IDYES);
    c.act();
    EXPECT_EQ(order(0), c.root);
    EXPECT_EQ(order(id("Messungen")), c.inside);
  }
  EXPECT_TRUE(page->bIsChanged());
}

TEST_F(Commands, DeleteAsksAndSelectsTheNeighbour) {
  select("Daten (.bin)");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Soll der Eintrag 'Daten (.bin)' gelöscht werden?", vcl::IDNO);
    page->miDeleteItemClick();
  }
  expectOrder(id("Messungen"), "Messungen", {"Messwerte.txt", "Daten.bin"});
  EXPECT_FALSE(page->bIsChanged());
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("gelöscht", vcl::IDYES);
    page->miDeleteItemClick();
  }
  EXPECT_EQ(selected(), "Messwerte (.txt)");  // the previous sibling of the last child
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("gelöscht", vcl::IDYES);
    page->miDeleteItemClick();
  }
  EXPECT_EQ(selected(), "Messungen");  // an only child leaves its folder selected
  select("Notiz (.txt)");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("gelöscht", vcl::IDYES);
    page->miDeleteItemClick();
  }
  EXPECT_EQ(selected(), "Bild (.bmp)");  // the next sibling
  EXPECT_TRUE(page->bIsChanged());
  expectRoot({"Messungen", "Bild.bmp", "Leer"});
}

TEST_F(Commands, ClearAsksAndEmptiesTheFolder) {
  select("Messungen");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Soll der Ordner 'Messungen' geleert werden?", vcl::IDNO);
    page->miClearFolderClick();
  }
  EXPECT_EQ(order(id("Messungen")).size(), 2u);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("geleert", vcl::IDYES);
    page->miClearFolderClick();
  }
  EXPECT_EQ(selected(), "Messungen");
  EXPECT_TRUE(order(id("Messungen")).empty());
  expectRoot({"Messungen", "Notiz.txt", "Bild.bmp", "Leer"});
}

// Adding, renaming and the new folder refuse the same names, each saying why: a file whose
// name holds ":" or "?" is not added (the user may go on with the others), nor is a folder
// whose name is longer than an element's name can be; rename and new folder refuse them too.
TEST_F(Commands, AddRenameAndNewFolderFollowOneNameRule) {
  const std::filesystem::path dir = qvtest::testDir() / "src";
  std::filesystem::create_directories(dir / std::string(255, 'x'));
  for (const char* name : {"a:b.txt", "wer?.txt", "gut.txt", "neu.txt"}) std::ofstream(dir / name) << "T";
  const std::string colon = (dir / "a:b.txt").string(), question = (dir / "wer?.txt").string();
  const std::string longFolder = (dir / std::string(255, 'x')).string();
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Der Name der Datei '" + colon + "' enthält unzulässige Zeichen!\n")
        .expectMessage("Der Name der Datei '" + question + "' enthält unzulässige Zeichen!\n")
        .expectMessage("Der Name des Ordners '" + longFolder + "' ist 255 Bytes lang; zulässig sind höchstens 254 Bytes."
                       "\nDer Ordner wird nicht hinzugefügt.");
    page->vAddPaths({colon, question, longFolder, (dir / "gut.txt").string()});
  }
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messungen", "Notiz.txt", "Bild.bmp", "Leer", "gut.txt"}));
  // Cancel ends the operation and takes back what it added.
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("'" + colon + "'", vcl::IDCANCEL);
    page->vAddPaths({(dir / "neu.txt").string(), colon});
  }
  EXPECT_EQ(order(0).size(), 5u);

  struct Case {
    const char* node;
    std::string typed;
    std::string message;
  } cases[] = {
      {"gut (.txt)", "a:b", "Der neue Name der Datei 'gut (.txt)' enthält unzulässige Zeichen!\n"},
      {"gut (.txt)", "", "Es muss ein gültiger Name für die Datei 'gut (.txt)' angegeben werden!"},
      {"gut (.txt)", "   ", "Es muss ein gültiger Name für die Datei 'gut (.txt)' angegeben werden!"},
      {"gut (.txt)", "   (.txt)", "Es muss ein gültiger Name für die Datei 'gut (.txt)' angegeben werden!"},
      {"Leer", "", "Es muss ein gültiger Name für den Ordner 'Leer' angegeben werden!"},
      {"Leer", "   ", "Es muss ein gültiger Name für den Ordner 'Leer' angegeben werden!"},
      {"Leer", std::string(255, 'y'), "Der neue Name des Ordners 'Leer' ist 255 Bytes lang"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    QTreeWidgetItem* n = node(c.node);
    ASSERT_NE(n, nullptr);
    page->TreeView1->setCurrentItem(n);
    vcl::TScriptedAnswers answers;
    answers.expectMessage(c.message);
    n->setText(0, QString::fromStdString(c.typed));
    EXPECT_EQ(n->text(0).toStdString(), c.node);
  }
  select("Leer");
  for (const std::string& typed : {std::string("a?b"), std::string(255, 'z')}) {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TGetFolderItemNameForm>([&](TGetFolderItemNameForm& d) {
          d.edName->setText(QString::fromStdString(typed));
          d.btOkClick();
          EXPECT_FALSE(d.result());
          d.reject();
        })
        .expectMessage(typed.size() > 254 ? "Der angegebene Ordnername ist 255 Bytes lang"
                                          : "Der angegebene Ordnername enthält unzulässige Zeichen!\n");
    page->miAddFolderClick();
  }
  EXPECT_EQ(order(id("Leer")), std::vector<std::string>{});
}

TEST_F(Commands, NewFolderThroughTheNameDialog) {
  select("Messungen");
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGetFolderItemNameForm>([](TGetFolderItemNameForm& d) {
             EXPECT_EQ(d.windowTitle().toStdString(), "Ordnername");
             d.edName->setText("   ");
             d.btOkClick();
           })
        .expectMessage("Es muss ein gültiger Ordnername angegeben werden!");
    page->miAddFolderClick();
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGetFolderItemNameForm>([](TGetFolderItemNameForm& d) {
             d.edName->setText("a*b");
             d.btOkClick();
             d.edName->setText(" Messwerte ");
             d.btOkClick();  // asks: Cancel keeps the dialog open
             EXPECT_EQ(d.edName->text().toStdString(), "Messwerte");
             d.edName->setText("messwerte");
             d.btOkClick();  // case counts: no question
           })
        .expectMessage("unzulässige Zeichen")
        .expectMessage("bereits ein Element mit dem Namen 'Messwerte'", vcl::IDCANCEL);
    page->miAddFolderClick();
  }
  EXPECT_EQ(selected(), "messwerte");
  EXPECT_EQ(order(id("Messungen")), (std::vector<std::string>{"Messwerte.txt", "Daten.bin", "messwerte"}));
  saveAndReopen();
  EXPECT_EQ(order(id("Messungen")), (std::vector<std::string>{"Messwerte.txt", "Daten.bin", "messwerte"}));
}

TEST_F(Commands, MovesUpDownAndLeft) {
  select("Bild (.bmp)");
  page->miMoveUpItemClick();
  EXPECT_EQ(selected(), "Bild (.bmp)");
  expectOrder(0, "Datenobjekte", {"Messungen", "Bild.bmp", "Notiz.txt", "Leer"});
  select("Notiz (.txt)");
  page->miMoveDownItemClick();  // second to last becomes last
  expectOrder(0, "Datenobjekte", {"Messungen", "Bild.bmp", "Leer", "Notiz.txt"});
  select("Messwerte (.txt)");
  page->miMoveLeftItemClick();  // directly after its former folder
  expectOrder(0, "Datenobjekte", {"Messungen", "Messwerte.txt", "Bild.bmp", "Leer", "Notiz.txt"});
  page->miMoveLeftItemClick();  // already at the root: nothing
  EXPECT_TRUE(page->bIsChanged());
  expectRoot({"Messungen", "Messwerte.txt", "Bild.bmp", "Leer", "Notiz.txt"});
}

// Moving an element into a folder that holds its name (ignoring case) asks, as adding it there
// does: No leaves both where they were, Yes moves it. Moves inside a folder ask nothing.
TEST_F(Commands, MovesIntoAFolderThatHoldsTheNameAsk) {
  addItem(id("Messungen"), "notiz", ".TXT", "Grüße", 0);
  addFolder(id("Messungen"), "Leer");
  f.ulSetChanged(h, 0);
  page->pSetContainer(0);
  page->pSetContainer(h);
  const std::vector<std::string> root = {"Messungen", "Notiz.txt", "Bild.bmp", "Leer"};
  const std::vector<std::string> inside = {"Messwerte.txt", "Daten.bin", "notiz.TXT", "Leer"};
  const std::string question = "Der Ordner 'Datenobjekte' enthält bereits einen Eintrag mit dem Namen ";
  select("notiz (.TXT)");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage(question + "'notiz (.TXT)'", vcl::IDNO);
    page->miMoveLeftItemClick();
  }
  {
    vcl::TScriptedAnswers answers;  // dragged onto an element of the root: the same question
    answers.expectMessage(question + "'notiz (.TXT)'", vcl::IDNO);
    page->TreeView1DragDrop(node("Bild (.bmp)"));
  }
  select("Leer");
  ASSERT_EQ(page->TreeView1->currentItem()->parent(), node("Messungen"));
  {
    vcl::TScriptedAnswers answers;  // a folder of the name
    answers.expectMessage(question + "'Leer'", vcl::IDNO);
    page->miMoveLeftItemClick();
  }
  EXPECT_EQ(order(0), root);
  EXPECT_EQ(order(id("Messungen")), inside);
  EXPECT_FALSE(page->bIsChanged());
  {
    vcl::TScriptedAnswers answers;  // up inside its folder: no question
    page->miMoveUpItemClick();
  }
  select("notiz (.TXT)");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage(question + "'notiz (.TXT)'", vcl::IDYES);
    page->miMoveLeftItemClick();
  }
  EXPECT_EQ(selected(), "notiz (.TXT)");
  expectRoot({"Messungen", "notiz.TXT", "Notiz.txt", "Bild.bmp", "Leer"});
}

// A file without an extension is named as adding names it: a move next to its name asks too.
TEST_F(Commands, AMoveOfAFileWithoutExtensionAsksAsAddingDoes) {
  addItem(0, "Liesmich", "", "a", 0);
  addItem(id("Messungen"), "liesmich", "", "b", 0);
  f.ulSetChanged(h, 0);
  page->pSetContainer(0);
  page->pSetContainer(h);
  select("liesmich ()");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Der Ordner 'Datenobjekte' enthält bereits einen Eintrag mit dem Namen 'liesmich'", vcl::IDNO);
    page->miMoveLeftItemClick();
  }
  EXPECT_FALSE(page->bIsChanged());
}

TEST_F(Commands, DropsFollowTheIndexRuleAndRefuseSelfDrops) {
  // A of [A, B, C] dropped on B gives [B, A, C].
  select("Messungen");
  page->TreeView1DragDrop(node("Notiz (.txt)"));
  expectOrder(0, "Datenobjekte", {"Notiz.txt", "Messungen", "Bild.bmp", "Leer"});
  // On a folder: its first element.
  select("Bild (.bmp)");
  page->TreeView1DragDrop(node("Messungen"));
  expectOrder(id("Messungen"), "Messungen", {"Bild.bmp", "Messwerte.txt", "Daten.bin"});
  // The first element dropped on its own folder, and an element on its previous sibling: nothing.
  page->TreeView1DragDrop(node("Messungen"));
  select("Messwerte (.txt)");
  page->TreeView1DragDrop(node("Bild (.bmp)"));
  expectOrder(id("Messungen"), "Messungen", {"Bild.bmp", "Messwerte.txt", "Daten.bin"});
  // A folder into its own sub-tree is refused without change.
  const uint32_t sub = addFolder(id("Messungen"), "Unter");
  page->pSetContainer(0);
  page->pSetContainer(h);
  select("Messungen");
  EXPECT_FALSE(page->TreeView1DragOver(node("Unter")));
  EXPECT_FALSE(page->TreeView1DragOver(node("Daten (.bin)")));
  page->TreeView1DragDrop(node("Unter"));
  uint32_t parent = 99, index = 0;
  f.ulCtrGetItemPosition(h, sub, &parent, &index);
  EXPECT_EQ(parent, id("Messungen"));
  EXPECT_FALSE(page->TreeView1DragOver(node("Messungen")));
  select("Datenobjekte");
  EXPECT_FALSE(page->TreeView1DragOver(node("Leer")));
  expectRoot({"Notiz.txt", "Messungen", "Leer"});
}

TEST_F(Commands, ReadOnlyRefusesEditing) {
  page->bSetReadOnly(true);
  select("Notiz (.txt)");
  page->miDeleteItemClick();
  page->miMoveUpItemClick();
  select("Bild (.bmp)");
  EXPECT_FALSE(page->TreeView1DragOver(node("Messungen")));
  page->TreeView1DragDrop(node("Messungen"));
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messungen", "Notiz.txt", "Bild.bmp", "Leer"}));
  uint8_t changed = 1;
  f.ulGetChanged(h, &changed);
  EXPECT_EQ(changed, 0);
}

TEST_F(Commands, SaveAsWritesWholeFilesOnly) {
  namespace fs = std::filesystem;
  const std::string target = (qvtest::testDir() / "out.txt").string();
  select("Messwerte (.txt)");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target);
    page->miFileSaveAsClick();
    EXPECT_EQ(answers.rLastFileRequest().sFileName, "Messwerte.txt");
  }
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1 2 3\r\n4 5 6");
  // A folder that cannot take the new file leaves the old one as it was.
  const fs::path ro = qvtest::testDir() / "ro";
  fs::create_directories(ro);
  std::ofstream(ro / "old.txt") << "alt";
  fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(ro.c_str(), W_OK) != 0) {  // root may write anyway
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile((ro / "old.txt").string()).expectMessage("Fehler beim Schreiben der Datei.");
    page->miFileSaveAsClick();
  }
  fs::permissions(ro, fs::perms::owner_all);
  std::ifstream old(ro / "old.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "alt");
  EXPECT_EQ(fs::directory_iterator(ro) == fs::directory_iterator(), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(ro), fs::directory_iterator()), 1);
}

}  // namespace

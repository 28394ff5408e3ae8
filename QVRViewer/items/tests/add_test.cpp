/*
 * Drives the ways files and folders get into a container: a list of paths, the open dialog and the
 * clipboard. The fixture starts each of its tests with one item, "Messung.txt", at the root, a
 * cleared changed flag and a small source tree on disk. A test writes further files, makes the
 * page, queues the answers the coming boxes will get, runs the command and then compares the
 * container's order, types and contents. Answers have to be queued before the command, since the
 * boxes come up while it runs. The last tests look at the conflict box alone and at Qt's own file
 * dialog.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "ItemsFixture.h"
#include "RawTestItems.h"
#include "TInfoOpen.h"
#include "TItemDialogs.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "VclAnswers.h"

namespace {

namespace fs = std::filesystem;

class Add : public ItemsTest {
 protected:
  // German is set because the tests look up German captions such as "Datenobjekte" and compare
  // German messages.
  void SetUp() override {
    ItemsTest::SetUp();
    TLanguage::setDeutsch();
    addItem(0, "Messung", ".txt", "alt", 0);
    // Cleared after the item is added, so that a later bIsChanged() tells of the test's own doing
    // and not of this preparation.
    f.ulSetChanged(h, 0);
    src = qvtest::testDir() / "src";
    fs::create_directories(src / "Tree" / "Sub");
    write(src / "Tree" / "a.txt", "A");
    write(src / "Tree" / "Sub" / "b.bmp", "B");
    write(src / "Tree" / "ohne", "noext");
    // Differs from the item "Messung.txt" in case alone, which is enough to raise the conflict
    // box.
    write(src / "messung.TXT", "neu");
    write(src / "x.xyz", "X");
  }
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before the next line reads it.
  static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }
  // Answers a conflict box: tick "for all" or not, then click a button.
  static std::function<void(TMsgBoxCheckForAll&)> box(bool forAll, int button) {
    // Captures by value, because the function runs after box() has returned and its parameters are
    // gone.
    return [=](TMsgBoxCheckForAll& b) {
      // The tick goes in before the click, so that it is there when the button's handler runs.
      b.cbCheckForAll->setChecked(forAll);
      (button == vcl::IDYES ? b.btYes : button == vcl::IDNO ? b.btNo : b.btCancel)->click();
    };
  }
  fs::path src;
};

TEST_F(Add, FolderTreeIsAddedRecursivelyFileSystemDecidesFolders) {
  makePage();
  page->vAddPaths({(src / "Tree").string(), (src / "x.xyz").string()});
  // Ids are looked up after this, so the checks below read what was stored and loaded again.
  saveAndReopen();
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messung.txt", "Tree", "x.xyz"}));
  const uint32_t tree = id("Tree");
  auto inner = order(tree);
  // A directory is listed in no fixed order, so the names are sorted first; capitals come before
  // small letters, hence "Sub" leads.
  std::sort(inner.begin(), inner.end());
  EXPECT_EQ(inner, (std::vector<std::string>{"Sub", "a.txt", "ohne"}));
  // A file without extension is a binary item, not a folder.
  const uint32_t ohne = id("ohne ()");
  // Starts as 1, so a call that writes nothing fails the check instead of passing it.
  uint8_t folder = 1;
  f.ulCtrIsFolder(h, ohne, &folder);
  EXPECT_EQ(folder, 0);
  EXPECT_EQ(payload(ohne), "noext");
  EXPECT_NE(description(ohne).find("Type=4"), std::string::npos);
  // b.bmp holds the single byte "B", which is no picture, and is still an image item (Type=1):
  // here the extension is enough. The unknown .xyz becomes binary (Type=4).
  EXPECT_NE(description(id("b (.bmp)")).find("Type=1"), std::string::npos);
  EXPECT_NE(description(id("x (.xyz)")).find("Type=4"), std::string::npos);
  EXPECT_EQ(treeOrder(node("Datenobjekte")), order(0));
}

TEST_F(Add, LinksAreNotFollowed) {
  // Lies beside src, so the link placed inside "Tree" leads out of the folder being added.
  const fs::path outside = qvtest::testDir() / "secret.txt";
  write(outside, "geheim");
  ASSERT_EQ(::symlink(outside.c_str(), (src / "Tree" / "link.txt").c_str()), 0);
  makePage();
  page->vAddPaths({(src / "Tree").string()});
  for (const auto& name : order(id("Tree"))) EXPECT_NE(name, "link.txt");
}

TEST_F(Add, ConflictsAskAndTheForAllAnswerApplies) {
  write(src / "Messung.txt", "zwei");
  makePage();
  {
    // "No" with the box ticked skips this and every later conflict.
    vcl::TScriptedAnswers answers;
    // Two of the three paths conflict but one box is scripted: the ticked "No" also settles the
    // second, while x.xyz has no conflict and is added.
    answers.expectModal<TMsgBoxCheckForAll>(box(true, vcl::IDNO));
    page->vAddPaths({(src / "messung.TXT").string(), (src / "Messung.txt").string(), (src / "x.xyz").string()});
  }
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messung.txt", "x.xyz"}));
  {
    vcl::TScriptedAnswers answers;
    // A box is expected again, as the ticked answer lasts for one vAddPaths call and is not
    // carried into the next.
    answers.expectModal<TMsgBoxCheckForAll>(box(true, vcl::IDYES));
    page->vAddPaths({(src / "messung.TXT").string(), (src / "Messung.txt").string()});
  }
  // "Yes" adds beside the existing item and replaces nothing, so the root now holds two elements
  // named "Messung.txt".
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messung.txt", "x.xyz", "messung.TXT", "Messung.txt"}));
}

TEST_F(Add, CancelRemovesExactlyWhatTheOperationAddedAndRestoresTheChangedFlag) {
  makePage();
  const auto before = order(0);
  write(src / "c.txt", "C");
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TMsgBoxCheckForAll>(box(false, vcl::IDCANCEL));
    // The conflict comes last on purpose: by then "Tree" with its contents and c.txt are already
    // added, and Cancel has something to take back.
    page->vAddPaths({(src / "Tree").string(), (src / "c.txt").string(), (src / "messung.TXT").string()});
  }
  EXPECT_EQ(order(0), before);
  EXPECT_FALSE(page->bIsChanged());
  uint32_t free1 = 0;
  f.ulCtrGetFreeSpace(h, &free1);
  EXPECT_GT(free1, 0u);
}

TEST_F(Add, EscapeDuringTheOperationEndsAndRollsBack) {
  makePage();
  const auto before = order(0);
  page->bCancelRequested = false;
  // The Escape key reaches the tree while events are processed after the first file.
  QTimer::singleShot(0, page->TreeView1, [&] {
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(page->TreeView1, &esc);
  });
  // x.xyz goes first so that an item is already in when Escape arrives. The timer had to be queued
  // earlier, because this call returns when the operation is over.
  page->vAddPaths({(src / "x.xyz").string(), (src / "Tree").string()});
  EXPECT_EQ(order(0), before);
}

TEST_F(Add, SizeLimitRefusesOnlyFilesAboveThirtyMillionBytes) {
  for (auto [name, size] : {std::pair<const char*, off_t>{"gross.dat", 30000001}, {"genau.dat", 30000000}}) {
    write(src / name, "");
    // Sets the length without writing the bytes; the file must exist already, which the empty
    // write above sees to.
    ASSERT_EQ(::truncate((src / name).c_str(), size), 0);
  }
  makePage();
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TMsgBoxCheckForAll>([](TMsgBoxCheckForAll& b) {
      EXPECT_NE(b.mmMsg->toPlainText().toStdString().find("30 MB"), std::string::npos);
      EXPECT_TRUE(b.btYes->isVisibleTo(&b));
      EXPECT_FALSE(b.btNo->isVisibleTo(&b));
      // With "No" hidden, "Yes" moves into its place at 341, as in the case of set 5 in the
      // ConflictBox test.
      EXPECT_EQ(b.btYes->x(), 341);
      b.btYes->click();
    });
    page->vAddPaths({(src / "gross.dat").string(), (src / "genau.dat").string()});
  }
  // The limit is inclusive: 30000000 bytes are accepted and 30000001 refused. "Yes" goes on with
  // the next file.
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messung.txt", "genau.dat"}));
  EXPECT_EQ(payload(id("genau (.dat)")).size(), 30000000u);
}

TEST_F(Add, FromTheOpenDialogByCategory) {
  write(src / "a.txt", "A");
  write(src / "b.txt", "B");
  write(src / "c.bmp", "C");
  makePage();
  {
    vcl::TScriptedAnswers answers;
    // The last argument is the chosen category: under 1 the two text files are taken and c.bmp
    // raises the message, while 5, used below, takes both c.bmp and x.xyz.
    answers.expectOpenFiles({(src / "a.txt").string(), (src / "b.txt").string(), (src / "c.bmp").string()}, 1)
        .expectMessage("wird von der gewählten Dateikategorie nicht unterstützt");
    page->miAddFileItemClick();
  }
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messung.txt", "a.txt", "b.txt"}));
  // Of the files added together, the first ends up selected.
  EXPECT_EQ(page->TreeView1->currentItem()->text(0).toStdString(), "a (.txt)");
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFiles({(src / "c.bmp").string(), (src / "x.xyz").string()}, 5);
    page->miAddFileItemClick();
  }
  EXPECT_NE(description(id("c (.bmp)")).find("Type=1"), std::string::npos);
  EXPECT_NE(description(id("x (.xyz)")).find("Type=4"), std::string::npos);
}

// Camera RAW pictures become image items, through the dialog and when pasted, whatever their
// extension says: recognised by their content as the image view recognises them (".cr2",
// ".nef" and ".dng" files became binary items). A file named as a RAW picture whose content
// is none stays a binary item.
TEST_F(Add, CameraRawFilesAreImageItemsByTheirContent) {
  const rawtest::Bytes dng = rawtest::dng();
  write(src / "Foto.dng", std::string(dng.begin(), dng.end()));
  // The length is given because the header contains zero bytes, at which a plain C string would
  // end: 12 bytes of header and 40 of padding.
  write(src / "Foto.cr2", std::string("II*\0\x10\0\0\0CR\x02\0", 12) + std::string(40, '\0'));
  write(src / "Foto.nef", std::string("MM\0*\0\0\0\x08\0\0", 10) + std::string(40, '\0'));
  write(src / "Notiz.cr2", "no picture at all");
  // The same bytes as Foto.dng under an extension that says nothing of pictures, so the image type
  // can come from the content alone.
  write(src / "Negativ.bin", std::string(dng.begin(), dng.end()));
  makePage();
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFiles({(src / "Foto.dng").string(), (src / "Foto.cr2").string(), (src / "Foto.nef").string(),
                             (src / "Notiz.cr2").string()},
                            5);
    page->miAddFileItemClick();
  }
  page->vAddPaths({(src / "Negativ.bin").string()});
  const struct {
    const char* node;
    int type;
  } cases[] = {{"Foto (.dng)", 1}, {"Foto (.cr2)", 1}, {"Foto (.nef)", 1}, {"Negativ (.bin)", 1}, {"Notiz (.cr2)", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.node);
    EXPECT_NE(description(id(c.node)).find("Type=" + std::to_string(c.type)), std::string::npos) << description(id(c.node));
  }
  EXPECT_EQ(payload(id("Foto (.dng)")), std::string(dng.begin(), dng.end()));
}

TEST_F(Add, ClipboardFileListIsPasted) {
  makePage();
  QGuiApplication::clipboard()->setText("kein Dateiname");
  page->bSelectId(0);
  // The popup handler works out whether pasting is possible, so it is called again after the
  // clipboard changes.
  page->mAddItemPopup();
  EXPECT_FALSE(page->miAddClpbrdItem->isEnabled());
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString((src / "x.xyz").string()))});
  // The clipboard takes ownership of data, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(data);
  page->mAddItemPopup();
  EXPECT_TRUE(page->miAddClpbrdItem->isEnabled());
  page->miAddClpbrdItemClick();
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messung.txt", "x.xyz"}));
  EXPECT_TRUE(page->bIsChanged());
}

TEST(ConflictBox, ButtonsStayAtTheRightEdgeAndClosingStoresTheBox) {
  vcl::vEnsureTestApplication();
  struct Case {
    // Bits: 1 is Yes, 2 is No, 4 is Cancel. Visible buttons fill the places from the right, 435,
    // 341, 245: set 3 puts No at 435 and Yes at 341.
    unsigned set;
    int yes, no, cancel;  // x, or -1 hidden
  } cases[] = {{7, 245, 341, 435}, {5, 341, -1, 435}, {3, 341, 435, -1}};
  for (const auto& c : cases) {
    bool forAll = false;
    TMsgBoxCheckForAll b(nullptr, &forAll, "Warnung", "Text", c.set);
    const std::pair<QPushButton*, int> buttons[] = {{b.btYes, c.yes}, {b.btNo, c.no}, {b.btCancel, c.cancel}};
    for (auto [button, x] : buttons) {
      // The box is not shown in this loop, so isVisible() would be false throughout; isVisibleTo()
      // tells whether the button would appear with it.
      EXPECT_EQ(button->isVisibleTo(&b), x >= 0) << c.set;
      if (x >= 0) {
        EXPECT_EQ(button->x(), x) << c.set;
      }
    }
  }
  bool forAll = false;
  TMsgBoxCheckForAll b(nullptr, &forAll, "Warnung", "Text", 7);
  vcl::TScriptedAnswers answers;
  answers.expectModal<TMsgBoxCheckForAll>([](TMsgBoxCheckForAll& box) {
    box.cbCheckForAll->setChecked(true);
    box.close();
  });
  // Closing without a button counts as Cancel, yet the tick still reaches forAll through the
  // pointer given to the constructor.
  EXPECT_EQ(b.iShow(), vcl::IDCANCEL);
  EXPECT_TRUE(forAll);
}

}  // namespace

// The add dialog as Qt shows it, used twice as a user does: a click on one file and a click
// with Ctrl held on another adds both, and the next time two new files are what is added,
// nothing of the last choice with them. (The dialog kept the last choice's first file
// selected, so it came along with the new ones.)
TEST_F(Add, EveryFileChosenInTheDialogIsAddedAndNothingElse) {
  for (const char* name : {"a.txt", "b.txt", "d.txt", "e.txt"}) write(src / name, name);
  makePage();
  vcl::TQtAnswers qt;
  // Declared after qt, so it is destroyed first and does not outlive the object it points to.
  vcl::TAnswersGuard guard(&qt);
  page->OpenDialog->InitialDir = src.string();
  // Any other window that comes up (a question about a name already there) is answered
  // Cancel and counted, so nothing waits for a user.
  int others = 0;
  QTimer closer;
  closer.setInterval(50);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // QFileDialog is a QDialog too and has to be left out, or the timer would close the dialog
    // under test.
    if (modal && !qobject_cast<QFileDialog*>(modal)) {
      ++others;
      modal->reject();
    }
  });
  closer.start();
  const auto choose = [&](const std::vector<QString>& names) {
    // Queued before the command, which blocks in the dialog's own event loop; that loop then runs
    // these clicks. The references stay valid because choose() has not returned by then.
    QTimer::singleShot(0, [&] {
      QFileDialog* d = page->OpenDialog->pGetDialog();
      auto* list = d->findChild<QListView*>("listView");
      ASSERT_NE(list, nullptr);
      const auto row = [&](const QString& name) {
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root); ++r)
          if (list->model()->index(r, 0, root).data().toString() == name) return list->model()->index(r, 0, root);
        return QModelIndex();
      };
      // The folder is read in the background.
      for (int i = 0; i < 500 && !row(names.back()).isValid(); ++i) QTest::qWait(10);
      for (size_t i = 0; i < names.size(); ++i) {
        const QModelIndex ix = row(names[i]);
        // The wait above ends with the last name's row or after 500 turns of 10 ms, about five
        // seconds, so a row may still be missing. Rejecting the dialog then lets the blocked
        // command return.
        if (!ix.isValid()) {
          ADD_FAILURE() << "no row " << names[i].toStdString();
          d->reject();
          return;
        }
        // Brings the row into the viewport; the click is aimed at its visible rectangle and would
        // otherwise miss.
        list->scrollTo(ix);
        // The first click, without Ctrl, replaces whatever was selected; those after it add to the
        // selection.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier,
                          list->visualRect(ix).center());
      }
      d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    page->miAddFileItemClick();
  };
  choose({"a.txt", "b.txt"});
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messung.txt", "a.txt", "b.txt"}));
  choose({"d.txt", "e.txt"});
  EXPECT_EQ(order(0), (std::vector<std::string>{"Messung.txt", "a.txt", "b.txt", "d.txt", "e.txt"}));
  // A file left over from the first choice would now conflict with its own item and raise a box,
  // which the timer would have counted.
  EXPECT_EQ(others, 0);
}

/*
 * Tests the container page against a real container: what its tree, item views, comment box and
 * popup menu show, and what reaches the container. Tests select an element by id, act on the
 * widgets as a user would, then read payload, description or changed flag straight from the
 * container handle. Text edits are written at once, comments when their box loses focus. A page
 * takes its elements from the handle it is given, so tests add their items before the page gets
 * it.
 */
#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QTest>
#include <QTextCursor>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "FormCheck.h"
#include "ItemsFixture.h"
#include "TDataItemBinaryForm.h"
#include "TDataItemTextForm.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace {

class Page : public ItemsTest {
 protected:
  // The order matters: filling the container marks it changed, so the flag is cleared last. From
  // then on a raised flag comes from the test itself. German is set because captions, menu texts
  // and messages are compared with German literals.
  void SetUp() override {
    ItemsTest::SetUp();
    TLanguage::setDeutsch();
    fillContainer();
    ASSERT_EQ(f.ulSetChanged(h, 0), 0u);
  }
  int image(const std::string& caption) { return node(caption)->data(0, TQVRDataContainerForm::kImageRole).toInt(); }
  // Asks for view 0 by index, not for the current view. The cast gives null if that view has
  // another type.
  TDataItemTextForm* textView() { return dynamic_cast<TDataItemTextForm*>(page->pItemForm()->pView(0)); }
};

TEST_F(Page, TreeShowsFoldersAndItemsWithCaptionsAndImages) {
  makePage();
  QTreeWidgetItem* root = page->TreeView1->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(0).toStdString(), "Datenobjekte");
  EXPECT_EQ(root->data(0, TQVRDataContainerForm::kIdRole).toUInt(), 1u);
  // treeOrder lists direct children only and writes name and extension together, "Notiz.txt",
  // while node, id and image look up the caption as displayed, "Notiz (.txt)".
  EXPECT_EQ(treeOrder(root), (std::vector<std::string>{"Messungen", "Notiz.txt", "Bild.bmp", "Leer"}));
  EXPECT_EQ(treeOrder(node("Messungen")), (std::vector<std::string>{"Messwerte.txt", "Daten.bin"}));
  EXPECT_EQ(image("Messungen"), 0);
  EXPECT_EQ(image("Notiz (.txt)"), 6);
  EXPECT_EQ(image("Bild (.bmp)"), 5);
  EXPECT_EQ(image("Daten (.bin)"), 1);
  EXPECT_EQ(page->TreeView1->currentItem(), root);
  EXPECT_FALSE(page->bIsChanged());
  // A null container leaves the root only, and the same handle again changes nothing.
  page->pSetContainer(0);
  EXPECT_EQ(page->TreeView1->topLevelItemCount(), 1);
  EXPECT_EQ(page->TreeView1->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(page->pItemForm()->pCurrentView(), nullptr);
  page->pSetContainer(h);
  // The flag is raised by hand as a marker: setting the same handle again must leave it standing.
  page->vSetChanged(true);
  page->pSetContainer(h);
  EXPECT_TRUE(page->bIsChanged());
}

// Every name of the tree shows whole in both languages, also at a desktop's font wider than
// the tests' own: the tree's pane widens to its widest name.
TEST_F(Page, EveryNameShowsWholeAtEveryFont) {
  const uint32_t folder = addFolder(0, "Beispieldaten");
  addItem(folder, "Farbverlauf", ".png", "x", 4);
  addItem(folder, "Rohdaten", ".bin", "x", 4);
  for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
    qvtest::vInEachLanguage([&](const std::string& language) {
      // The assignment destroys the window of the previous round and the page parented to it, so
      // page dangles until it is set anew below.
      window = std::make_unique<QWidget>();
      QFont font(family);
      font.setPointSize(10);
      // The font is set before the page exists, so the page is built and its tree filled under the
      // font being tested.
      window->setFont(font);
      window->resize(700, 500);
      page = new TQVRDataContainerForm(window.get());
      page->vInit(2);
      page->resize(700, 500);
      page->pSetContainer(h);
      window->show();
      QApplication::processEvents();
      const std::string name =
          std::string("container_tree_") + (family[0] == 'D' ? "dejavu_" : "liberation_") + language;
      SCOPED_TRACE(name);
      // Misfits are looked for on the whole page, but only those in the tree fail this test.
      for (const qvtest::TTextMisfit& m : qvtest::vFindTextMisfits(*page))
        EXPECT_EQ(m.sWidget.find("TreeView1"), std::string::npos) << m.sWidget << " \"" << m.sText << "\": " << m.sProblem;
      page->grab().save(QString::fromStdString(qvtest::sScreenshotFile(name + ".png")));
    });
  }
  TLanguage::setDeutsch();
}

TEST_F(Page, SelectionShowsTheViewOfTheItemType) {
  // The last argument is the item's type: 3 makes this .txt a spectrum although Notiz, also .txt,
  // opens in view 0. With -1 no type is given: ".xyz" then ends in view 4, and an item without
  // extension has no view.
  const uint32_t spec = addItem(0, "Spektrum", ".txt", "1 2", 3);
  const uint32_t unknown = addItem(0, "Sonst", ".xyz", "??", -1);
  const uint32_t bare = addItem(0, "Ohne", "", "x", -1);
  makePage();
  struct Case {
    uint32_t id;
    int view;  // -1: none, comment hidden
  } cases[] = {{id("Notiz (.txt)"), 0}, {spec, 3}, {unknown, 4}, {bare, -1}, {id("Messungen"), -1}, {0, -1}};
  // The order of the cases counts: the item without a view follows one with view 4, so a view left
  // standing from the previous selection would be noticed.
  for (const auto& c : cases) {
    ASSERT_TRUE(page->bSelectId(c.id));
    TDataItemControl* v = page->pItemForm()->pCurrentView();
    if (c.view < 0) {
      EXPECT_EQ(v, nullptr) << c.id;
    } else {
      ASSERT_NE(v, nullptr) << c.id;
      EXPECT_EQ(v->iGetType(), c.view) << c.id;
      EXPECT_TRUE(v->isVisibleTo(page));
    }
    EXPECT_EQ(page->pItemForm()->Panel2->isVisibleTo(page), c.view >= 0);
  }
  // The icon follows the type and not the extension alone: this .txt has image 13, Notiz (.txt)
  // has 6.
  EXPECT_EQ(image("Spektrum (.txt)"), 13);
}

TEST_F(Page, TextAndRemarkEditsReachTheContainerAtOnce) {
  makePage();
  const uint32_t notiz = id("Notiz (.txt)");
  ASSERT_TRUE(page->bSelectId(notiz));
  EXPECT_EQ(textView()->Memo1->toPlainText().toStdString(), "Hallo");
  textView()->Memo1->setPlainText("Hallo Welt");
  // Read without moving the selection or the focus first, which shows that the edit was written
  // while typing.
  EXPECT_EQ(payload(notiz), "Hallo Welt");
  EXPECT_TRUE(page->bIsChanged());
  // Screenshot of the page with the selected text item.
  QApplication::processEvents();
  QImage shot = window->grab().toImage();
  shot.save(QString::fromStdString(vcl::sScreenshotFile("qvr_container_page.png")));
  int dark = 0;
  // Samples every second pixel both ways in the left quarter, where the tree is. A shot of 800 by
  // 600 gives 100 x 300 = 30000 samples, so more than 20 dark ones is a low bar that an empty tree
  // pane would still miss.
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width() / 4; x += 2)
      if (qGray(shot.pixel(x, y)) < 100) ++dark;
  EXPECT_GT(dark, 20);  // the tree's captions are drawn

  QPlainTextEdit* remark = page->pItemForm()->Memo1;
  remark->setPlainText("Bemerkung");
  // The comment is stored when its box loses focus. sendEvent delivers the event before it
  // returns, so the description can be read on the next line.
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(remark, &out);
  EXPECT_NE(description(notiz).find("[Remark]"), std::string::npos);
  saveAndReopen();
  ASSERT_TRUE(page->bSelectId(id("Notiz (.txt)")));
  EXPECT_EQ(page->pItemForm()->Memo1->toPlainText().toStdString(), "Bemerkung");
  EXPECT_EQ(textView()->Memo1->toPlainText().toStdString(), "Hallo Welt");
}

// Comments typed for a text item, saved one after the other, leave the item's bytes as they
// are, and so does a save of the container; nothing else changes either.
TEST_F(Page, CommentEditsLeaveTheBytesOfTheItem) {
  // 14 bytes that a round trip through the text view could alter: CRLF line ends and a lone 0xFC,
  // which is not valid UTF-8.
  const std::string text = "UPPER\r\nNEU \xFC\r\n";
  const uint32_t item = addItem(0, "Liste", ".txt", text, 0);
  makePage();
  std::map<uint32_t, std::string> before;
  for (uint32_t other : {id("Messwerte (.txt)"), id("Daten (.bin)"), id("Bild (.bmp)"), id("Notiz (.txt)")})
    before[other] = payload(other) + "|" + description(other);
  for (const char* comment : {"erste", "zweite"}) {
    ASSERT_TRUE(page->bSelectId(item));
    QPlainTextEdit* remark = page->pItemForm()->Memo1;
    remark->setFocus();
    // The second round must append: the box already holds "erste", and typing at its end gives the
    // "erstezweite" expected after reopening.
    remark->moveCursor(QTextCursor::End);
    QTest::keyClicks(remark, comment);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(remark, &out);
    // Selecting the root leaves the item, so the bytes are compared after any write that leaving
    // could cause.
    ASSERT_TRUE(page->bSelectId(0));
    EXPECT_EQ(payload(item), text) << comment;
  }
  saveAndReopen();
  EXPECT_EQ(payload(item), text);
  ASSERT_TRUE(page->bSelectId(item));
  EXPECT_EQ(page->pItemForm()->Memo1->toPlainText().toStdString(), "erstezweite");
  for (const auto& [other, bytes] : before) EXPECT_EQ(payload(other) + "|" + description(other), bytes);
}

// A host lets go of the container around a save (the viewer) or opens the saved file anew
// (the result window): the element the user was at stays selected, and a comment typed
// next reaches it. Another file shows its root, also when it holds the same elements.
TEST_F(Page, TheSelectionStaysAcrossASave) {
  makePage();
  const uint32_t notiz = id("Notiz (.txt)");
  ASSERT_TRUE(page->bSelectId(notiz));
  // Reads page at each call, so it also holds after the container has been reopened.
  auto selected = [&] { return page->TreeView1->currentItem()->text(0).toStdString(); };
  page->pSetContainer(0);
  ASSERT_EQ(f.ulSaveFile(h, nullptr, 1), 0u);
  page->pSetContainer(h);
  EXPECT_EQ(selected(), "Notiz (.txt)");
  EXPECT_EQ(textView()->Memo1->toPlainText().toStdString(), "Hallo");
  EXPECT_FALSE(page->bIsChanged());
  QPlainTextEdit* remark = page->pItemForm()->Memo1;
  remark->setFocus();
  QTest::keyClicks(remark, "nach dem Speichern");
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(remark, &out);
  EXPECT_TRUE(page->bIsChanged());

  saveAndReopen();
  EXPECT_EQ(selected(), "Notiz (.txt)");
  EXPECT_EQ(page->pItemForm()->Memo1->toPlainText().toStdString(), "nach dem Speichern");

  const std::string copy = (qvtest::testDir() / "copy.qvr").string();
  std::filesystem::copy_file(path, copy);
  QVRHANDLE other = 0;
  ASSERT_EQ(f.ulCreateHandle(&other), 0u);
  ASSERT_EQ(f.ulOpenFile(other, copy.c_str()), 0u);
  // Leaves the root first, so that finding the root selected afterwards can only come from the
  // change of container.
  ASSERT_TRUE(page->bSelectId(id("Notiz (.txt)")));
  page->pSetContainer(other);
  EXPECT_EQ(selected(), "Datenobjekte");
  // The page lets go of the second handle before it is deleted.
  page->pSetContainer(0);
  f.ulDeleteHandle(&other);
}

TEST_F(Page, OtherItemsPassThroughUnchangedWhenSelectedAndLeft) {
  makePage();
  const uint32_t bild = id("Bild (.bmp)");
  const uint32_t daten = id("Daten (.bin)");
  const std::string bildBytes = payload(bild), bildDesc = description(bild);
  const std::string datenBytes = payload(daten);
  ASSERT_TRUE(page->bSelectId(bild));
  ASSERT_TRUE(page->bSelectId(daten));
  ASSERT_TRUE(page->bSelectId(0));
  page->close();
  EXPECT_EQ(payload(bild), bildBytes);
  EXPECT_EQ(description(bild), bildDesc);
  EXPECT_EQ(payload(daten), datenBytes);
  // Starts at 1, so a call that wrote nothing would fail the check instead of passing it.
  uint8_t changed = 1;
  f.ulGetChanged(h, &changed);
  EXPECT_EQ(changed, 0);
  EXPECT_FALSE(page->bIsChanged());
}

TEST_F(Page, ReadOnlyWritesNothingAlsoOnClose) {
  makePage(true);
  const uint32_t notiz = id("Notiz (.txt)");
  ASSERT_TRUE(page->bSelectId(notiz));
  EXPECT_TRUE(textView()->Memo1->isReadOnly());
  EXPECT_TRUE(page->pItemForm()->Memo1->isReadOnly());
  // A read-only editor blocks the user's typing but not setPlainText, so the text does change here
  // and the page itself must refuse to store it.
  textView()->Memo1->setPlainText("darf nicht");
  page->close();
  EXPECT_EQ(payload(notiz), "Hallo");
  uint8_t changed = 1;
  f.ulGetChanged(h, &changed);
  EXPECT_EQ(changed, 0);
  page->mAddItemPopup();
  // Saving an item to a file stays possible because it leaves the container as it is; the entries
  // below would alter it.
  EXPECT_TRUE(page->miFileSaveAs->isEnabled());
  for (QAction* a : {page->miAddFileItem, page->miAddFolder, page->miDeleteItem, page->miClearFolder,
                     page->miMoveUpItem, page->miMoveDownItem, page->miMoveLeftItem})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

TEST_F(Page, PopupStateFollowsTheSelection) {
  makePage(false, 0);
  page->bSelectId(0);
  // The menu's states are worked out in this call, so it is repeated after each selection.
  page->mAddItemPopup();
  EXPECT_TRUE(page->miAddFileItem->isEnabled());
  EXPECT_TRUE(page->miClearFolder->isEnabled());
  EXPECT_FALSE(page->miDeleteItem->isEnabled());
  EXPECT_FALSE(page->miFileSaveAs->isEnabled());
  EXPECT_FALSE(page->miShowItemContentData->isVisible());
  page->bSelectId(id("Messwerte (.txt)"));
  page->mAddItemPopup();
  EXPECT_TRUE(page->miFileSaveAs->isEnabled());
  // Messwerte is the first of two items in Messungen: it cannot go up, but can go down, or left
  // out of its folder.
  EXPECT_FALSE(page->miMoveUpItem->isEnabled());
  EXPECT_TRUE(page->miMoveDownItem->isEnabled());
  EXPECT_TRUE(page->miMoveLeftItem->isEnabled());
  EXPECT_EQ(page->miDeleteItem->text().toStdString(), "Datei löschen");
  page->bSelectId(id("Leer"));
  page->mAddItemPopup();
  EXPECT_EQ(page->miDeleteItem->text().toStdString(), "Ordner löschen");
  // Leer is an empty folder, last at the top level: nothing to clear, no place further down and no
  // parent folder to move out to.
  EXPECT_FALSE(page->miClearFolder->isEnabled());
  EXPECT_FALSE(page->miMoveDownItem->isEnabled());
  EXPECT_FALSE(page->miMoveLeftItem->isEnabled());
  EXPECT_EQ(page->miAddClpbrdItem->shortcut(), QKeySequence("Ctrl+V"));
}

TEST_F(Page, ContentDataShowsTypeAndSettingsAtLevelTwo) {
  makePage(false, 2);
  page->bSelectId(id("Bild (.bmp)"));
  page->mAddItemPopup();
  EXPECT_TRUE(page->miShowItemContentData->isVisible());
  EXPECT_TRUE(page->miShowItemContentData->isEnabled());
  // The expected message is registered before the click, since the handler shows it during the
  // call.
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Dateityp: 'Bilddatei'\nBeschreibungsdaten:\n\nABC");
  page->miShowItemContentDataClick();
}

}  // namespace

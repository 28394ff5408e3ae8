/*
 * Drives the container page inside the result window, from a container file on disk to what the
 * page shows and saves. One test loads a container without data objects and compares edit mode
 * with view mode. The other builds an item through the container library's function table, edits
 * its remark in the window, saves to a second file and reads that file back through the same
 * table. The item's id links the two sides: the library hands it out, the page selects by it, and
 * the copy is searched with it.
 */
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "QVRayFile.h"
#include "ResultFixture.h"
#include "TDataItemForm.h"
#include "TQVRDataContainerForm.h"
#include "TScriptedAnswers.h"
#include "qvutils_ini.h"

namespace {

using gyratest::ResultTest;

TEST_F(ResultTest, ContainerPageShowsTheOpenContainerInEditMode) {
  const std::string qvr = writeContainer("m.qvr");
  auto f = makeForm(50, 3, false, 2, qvr.c_str());
  ASSERT_TRUE(f->bLoadFile(qvr));
  auto* page = f->findChild<TQVRDataContainerForm*>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f->tsDataContainer)));
  // The root entry stands alone here, since nothing was added to the container.
  ASSERT_EQ(page->TreeView1->topLevelItemCount(), 1);
  EXPECT_EQ(page->TreeView1->topLevelItem(0)->text(0).toStdString(), "Datenobjekte");
  EXPECT_FALSE(f->bIsChanged());
  // In view mode a container without additional data shows no tab.
  auto v = makeForm(50, 3, true, 0, qvr.c_str());
  ASSERT_TRUE(v->bLoadFile(qvr));
  EXPECT_FALSE(v->PageControl1->isTabVisible(v->PageControl1->indexOf(v->tsDataContainer)));
}

// A save takes the selected item's pending change first: a remark typed for it and not yet
// left (the window's save moves no focus) reaches the saved file.
TEST_F(ResultTest, ASaveTakesThePendingChangeOfTheSelectedItem) {
  const std::string qvr = writeContainer("m.qvr");
  QVRAYFILE_FUNC t{};
  ASSERT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  QVRHANDLE h = 0;
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, qvr.c_str()), 0u);
  uint32_t id = 0;
  const std::string text = "Messwerte\r\n", description = "[DataItemFileType]\nType=0\n";
  ASSERT_EQ(t.ulCtrNewItem(h, 0, &id), 0u);
  ASSERT_EQ(t.ulCtrSetItem(h, id, "Notiz", ".txt", text.data(), uint32_t(text.size())), 0u);
  // The size counts the closing null: 26 characters are passed as 27, while the text above goes
  // without one.
  ASSERT_EQ(t.ulCtrSetDescription(h, id, description.c_str(), uint32_t(description.size() + 1)), 0u);
  ASSERT_EQ(t.ulSaveFile(h, nullptr, 1), 0u);
  // The handle is released before the window loads the same file; the variable serves again for
  // the copy.
  t.ulDeleteHandle(&h);

  auto f = makeForm(50, 3, false, 2, qvr.c_str());
  ASSERT_TRUE(f->bLoadFile(qvr));
  auto* page = f->findChild<TQVRDataContainerForm*>();
  ASSERT_NE(page, nullptr);
  f->show();
  f->PageControl1->setCurrentWidget(f->tsDataContainer);
  ASSERT_TRUE(page->bSelectId(id));
  QPlainTextEdit* remark = page->pItemForm()->Memo1;
  remark->setFocus();
  // Focus stays in the memo after the last key, so no focus change can hand the remark over before
  // the save.
  QTest::keyClicks(remark, "gesehen");
  ASSERT_TRUE(f->bIsChanged());
  const std::string copy = path("copy.qvr");
  ASSERT_TRUE(f->bSaveFile(copy));

  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, copy.c_str()), 0u);
  const char* stored = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(t.ulCtrGetDescription(h, id, &stored, &size), 0u);
  QVINIHANDLE ini = nullptr;
  ulIniFile_CreateHandle(2, 0, &ini);
  // The size bounds the copy, so the stored bytes need no closing null of their own.
  ulIniFile_ReadFileFromStringA(ini, std::string(stored, size).c_str());
  std::string saved(64, '\0');
  uint32_t length = 0;
  // EXPECT rather than ASSERT lets a failed read still reach the two deletes below.
  EXPECT_EQ(ulIniFile_ReadBinaryDataA(ini, "Remark", "Text", saved.data(), uint32_t(saved.size()), &length), 0u);
  // The buffer holds 64 bytes; cutting at the reported length, 7 for this word, drops the null
  // padding that would break the comparison.
  EXPECT_EQ(saved.substr(0, length), "gesehen");
  ulIniFile_DeleteHandle(&ini);
  t.ulDeleteHandle(&h);
}

}  // namespace

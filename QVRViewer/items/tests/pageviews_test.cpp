// The container page with the real picture views: what the user does to a plane item is
// written back to that item's own node when the selection moves on, and only looking at an
// item (zoom, palette) changes neither the tree nor the container.
#include <QTreeWidgetItem>
#include <fstream>
#include <iterator>

#include "ItemsFixture.h"
#include "TDataItemPicShowForm.h"
#include "TItemViews.h"
#include "TLanguage.h"
#include "TPicShow.h"
#include "TPlane.h"
#include "TestEnvironment.h"

namespace {

std::string planeBytes(const char* name) {
  Rastr::TFloatPicture p;
  p.alloc(20, 30);
  for (int l = 0; l < 20; ++l)
    for (int c = 0; c < 30; ++c) p[l][c] = float(l + c + 1);
  const std::string path = (qvtest::testDir() / name).string();
  p.writeFile(path.c_str(), true);
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PageViews : public ItemsTest {
 protected:
  void SetUp() override {
    ItemsTest::SetUp();
    TLanguage::setDeutsch();
    fillContainer();
    plane = addItem(0, "Ebene", ".pf", planeBytes("ebene.pf"), 2);
    ASSERT_EQ(f.ulSetChanged(h, 0), 0u);
    makePage();
  }
  TPicShow* picShow() {
    auto* v = dynamic_cast<TDataItemPicShowForm*>(page->pItemForm()->pCurrentView());
    return v ? v->pGetPicShow() : nullptr;
  }
  QVariant icon(const std::string& caption) { return node(caption)->data(0, TQVRDataContainerForm::kImageRole); }
  bool containerChanged() {
    uint8_t changed = 0;
    EXPECT_EQ(f.ulGetChanged(h, &changed), 0u);
    return changed != 0;
  }

  qvr::TItemViewsGuard views;
  uint32_t plane = 0;
};

TEST_F(PageViews, ZoomingAPlaneAndMovingOnChangesNothing) {
  const QVariant textIcon = icon("Notiz (.txt)");
  ASSERT_TRUE(page->bSelectId(plane));
  ASSERT_NE(picShow(), nullptr);
  picShow()->setZoomFactor(4);
  picShow()->setPalette(1);
  ASSERT_TRUE(page->bSelectId(id("Notiz (.txt)")));
  // Each node keeps its own caption and icon; neither page nor container counts as changed.
  EXPECT_EQ(page->TreeView1->currentItem()->text(0).toStdString(), "Notiz (.txt)");
  EXPECT_EQ(icon("Notiz (.txt)"), textIcon);
  EXPECT_NE(node("Ebene (.pf)"), nullptr);
  EXPECT_FALSE(page->bIsChanged());
  EXPECT_FALSE(containerChanged());
}

TEST_F(PageViews, AnEditFoundWhileMovingOnGoesToTheEditedItemsNode) {
  const std::string before = payload(plane);
  const QVariant planeIcon = icon("Ebene (.pf)"), textIcon = icon("Notiz (.txt)");
  ASSERT_TRUE(page->bSelectId(plane));
  ASSERT_NE(picShow(), nullptr);
  // "Bild löschen" of the picture view: an edit of the plane, found when the selection moves.
  picShow()->pGetMenuAction(1, 1)->trigger();
  ASSERT_TRUE(page->bSelectId(id("Notiz (.txt)")));
  QTreeWidgetItem* current = page->TreeView1->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->text(0).toStdString(), "Notiz (.txt)");
  EXPECT_EQ(icon("Notiz (.txt)"), textIcon);
  ASSERT_NE(node("Ebene (.pf)"), nullptr);
  EXPECT_EQ(icon("Ebene (.pf)"), planeIcon);
  EXPECT_NE(payload(plane), before);  // the cleared plane reached its item
  EXPECT_TRUE(page->bIsChanged());
}

// A picture item the view cannot decode: the message names the item with its folder and the
// container, and why, in the screen's language (it used to read "Wrong image format" alone).
TEST_F(PageViews, ADamagedPictureNamesTheItemAndItsContainer) {
  const uint32_t bad = addItem(id("Messungen"), "Kaputt", ".bmp", "BM this is not a picture", 1);
  makePage();
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    ASSERT_TRUE(page->bSelectId(id("Notiz (.txt)")));
    vcl::TScriptedAnswers answers;
    answers.expectMessage(english ? "The item 'Messungen/Kaputt (.bmp)' in '" + path +
                                        "' cannot be shown: the picture is damaged or not of the kind its name gives"
                                  : "Das Element 'Messungen/Kaputt (.bmp)' in '" + path +
                                        "' kann nicht angezeigt werden: das Bild ist beschädigt oder keines der Art, "
                                        "die sein Name angibt");
    page->bSelectId(bad);
  }
  TLanguage::setDeutsch();
}

}  // namespace

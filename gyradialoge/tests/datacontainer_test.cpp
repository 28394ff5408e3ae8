#include <QTreeWidget>

#include "ResultFixture.h"
#include "TQVRDataContainerForm.h"
#include "TScriptedAnswers.h"

namespace {

using gyratest::ResultTest;

TEST_F(ResultTest, ContainerPageShowsTheOpenContainerInEditMode) {
  const std::string qvr = writeContainer("m.qvr");
  auto f = makeForm(50, 3, false, 2, qvr.c_str());
  ASSERT_TRUE(f->bLoadFile(qvr));
  auto* page = f->findChild<TQVRDataContainerForm*>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f->tsDataContainer)));
  ASSERT_EQ(page->TreeView1->topLevelItemCount(), 1);
  EXPECT_EQ(page->TreeView1->topLevelItem(0)->text(0).toStdString(), "Datenobjekte");
  EXPECT_FALSE(f->bIsChanged());
  // In view mode a container without additional data shows no tab.
  auto v = makeForm(50, 3, true, 0, qvr.c_str());
  ASSERT_TRUE(v->bLoadFile(qvr));
  EXPECT_FALSE(v->PageControl1->isTabVisible(v->PageControl1->indexOf(v->tsDataContainer)));
}

}  // namespace

#include "ItemsFixture.h"

#include <QTreeWidgetItemIterator>

#include "TImageRayFileWrite2.h"
#include "TestEnvironment.h"

void ItemsTest::SetUp() {
  vcl::vEnsureTestApplication();
  path = (qvtest::testDir() / "m.qvr").string();
  Gyra::TGyraFileHeader header;
  header.vWriteString("DataSize", "Top", "0");
  header.vWriteString("DataSize", "Bottom", "1");
  header.vWriteString("DataSize", "Left", "0");
  header.vWriteString("DataSize", "Right", "1");
  Gyra::TImageRayFileWrite2 w;
  w.vCreate(path.c_str());
  Gyra::TImageRayData r;
  r.vSetThetaPhi(10, 5, 5, 15, 5, 0.1f);
  r.vSetLightFluxPerRay(1.0f);
  r.rGetRayList().vSetCount(1);
  r.rGetRayList().piGetEntries()[0] = 1;
  w.vAppendImage(r);
  w.vClose(header);
  ASSERT_EQ(ulQVRAYFILE_Init(&f, 420), 0u);
  ASSERT_EQ(f.ulCreateHandle(&h), 0u);
  ASSERT_EQ(f.ulOpenFile(h, path.c_str()), 0u);
}

void ItemsTest::TearDown() {
  window.reset();
  page = nullptr;
  if (h) f.ulDeleteHandle(&h);
}

uint32_t ItemsTest::addItem(uint32_t folder, const std::string& name, const std::string& ext,
                            const std::string& bytes, int type, const std::string& extra) {
  uint32_t id = 0;
  EXPECT_EQ(f.ulCtrNewItem(h, folder, &id), 0u);
  EXPECT_EQ(f.ulCtrSetItem(h, id, name.c_str(), ext.c_str(), bytes.data(), uint32_t(bytes.size())), 0u);
  std::string d = type >= 0 ? "[DataItemFileType]\nType=" + std::to_string(type) + "\n" : std::string();
  d += extra;
  EXPECT_EQ(f.ulCtrSetDescription(h, id, d.c_str(), uint32_t(d.size())), 0u);
  return id;
}

uint32_t ItemsTest::addFolder(uint32_t folder, const std::string& name) {
  uint32_t id = 0;
  EXPECT_EQ(f.ulCtrNewFolder(h, folder, &id), 0u);
  EXPECT_EQ(f.ulCtrRename(h, id, name.c_str()), 0u);
  return id;
}

void ItemsTest::fillContainer() {
  const uint32_t m = addFolder(0, "Messungen");
  addItem(m, "Messwerte", ".txt", "1 2 3\r\n4 5 6", 0);
  addItem(m, "Daten", ".bin", std::string("\x00\x01\x02\xff", 4), 4);
  addItem(0, "Notiz", ".txt", "Hallo", -1);
  addItem(0, "Bild", ".bmp", std::string("BM\x00\x10 not really", 16), 1, "[IniData]\nData=414243\n");
  addFolder(0, "Leer");
}

std::vector<std::string> ItemsTest::order(uint32_t folder) {
  std::vector<std::string> v;
  uint32_t n = 0;
  EXPECT_EQ(f.ulCtrGetNumberItems(h, folder, &n), 0u);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0;
    char name[256] = {}, ext[256] = {};
    EXPECT_EQ(f.ulCtrGetItemByIndex(h, folder, i, &id, name, 255, ext, 255), 0u);
    v.push_back(std::string(ext) == ".<D>" ? std::string(name) : std::string(name) + ext);
  }
  return v;
}

std::vector<std::string> ItemsTest::treeOrder(QTreeWidgetItem* n) {
  std::vector<std::string> v;
  for (int i = 0; n && i < n->childCount(); ++i) {
    QTreeWidgetItem* c = n->child(i);
    // "Name (.ext)" -> "Name.ext" so both orders compare directly.
    std::string s = c->text(0).toStdString();
    const size_t open = s.rfind(" (.");
    if (open != std::string::npos && s.back() == ')') s = s.substr(0, open) + s.substr(open + 2, s.size() - open - 3);
    v.push_back(s);
  }
  return v;
}

QTreeWidgetItem* ItemsTest::node(const std::string& caption) {
  for (QTreeWidgetItemIterator it(page->TreeView1); *it; ++it)
    if ((*it)->text(0).toStdString() == caption) return *it;
  ADD_FAILURE() << "no node " << caption;
  return nullptr;
}

uint32_t ItemsTest::id(const std::string& caption) { return TQVRDataContainerForm::uNodeId(node(caption)); }

void ItemsTest::saveAndReopen() {
  ASSERT_EQ(f.ulSaveFile(h, path.c_str(), 1), 0u);
  QVRHANDLE h2 = 0;
  ASSERT_EQ(f.ulCreateHandle(&h2), 0u);
  ASSERT_EQ(f.ulOpenFile(h2, path.c_str()), 0u);
  if (page) page->pSetContainer(h2);
  f.ulDeleteHandle(&h);
  h = h2;
}

std::string ItemsTest::payload(uint32_t id) {
  const void* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(f.ulCtrGetItem(h, id, nullptr, 0, nullptr, 0, &data, &size), 0u);
  return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

std::string ItemsTest::description(uint32_t id) {
  const char* text = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(f.ulCtrGetDescription(h, id, &text, &size), 0u);
  return text ? std::string(text, size) : std::string();
}

void ItemsTest::makePage(bool readOnly, int8_t level) {
  window = std::make_unique<QWidget>();
  window->resize(700, 500);
  page = new TQVRDataContainerForm(window.get());
  page->vInit(level);
  page->bSetReadOnly(readOnly);
  page->resize(700, 500);
  page->pSetContainer(h);
  window->show();
}

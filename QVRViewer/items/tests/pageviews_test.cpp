// The container page with the real picture views: what the user does to a plane item is
// written back to that item's own node when the selection moves on, and only looking at an
// item (zoom, palette) changes neither the tree nor the container.
#include <QCheckBox>
#include <QTreeWidgetItem>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ItemViewTestUtil.h"
#include "ItemsFixture.h"
#include "QVSpecFileLibrary.h"
#include "TDataItemSpectrumForm.h"
#include "TDataItemPicShowForm.h"
#include "TItemViews.h"
#include "TLanguage.h"
#include "TPicShow.h"
#include "TPlane.h"
#include "TScriptedAnswers.h"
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
    // The spectrum view binds the spectrometer-file library when the page makes it.
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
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
// container, and why, in the screen's language (it used to read "Falsches Bildformat" alone).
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
    // The picture is decoded away from the window's thread: the message follows its end.
    ASSERT_TRUE(itemtest::waitWhileReading(*page->pItemForm()->pCurrentView()));
  }
  TLanguage::setDeutsch();
}

// The spectra of a ".qvs" item with keys of the measuring program, as a user adds one.
std::string measuredQvs() {
  std::string s = "[Spectral]\r\nSamplesNumber=41\r\nWavelength=";
  for (int nm = 380; nm <= 780; nm += 10) s += std::to_string(nm) + (nm < 780 ? " " : "\r\n");
  s += "SpectraNumber=1\r\n";
  for (const char* section : {"Spectrum0", "SpectrumIntegral"}) {
    s += std::string("[Spectral/") + section + "]\r\nSpectrum=";
    for (int nm = 380; nm <= 780; nm += 10) s += std::to_string(1 + (nm - 380) / 10) + (nm < 780 ? " " : "\r\n");
    s += "PositionPhi=0\r\nPositionTheta=150\r\nPositionC=0\r\nPositionGamma=30\r\nChromx=0.4\r\nChromy=0.4\r\n";
  }
  return s;
}

// "Speichern unter..." of the spectral view writes the spectra to a file and changes
// nothing else: neither the item nor the page's or the container's changed state, also when
// the selection moves on, the page closes or the container is saved.
TEST_F(PageViews, ExportingASpectrumItemChangesNothing) {
  const std::string bytes = measuredQvs();
  const uint32_t item = addItem(0, "Spektrum", ".qvs", bytes, 3);
  const std::string itemDescription = description(item);
  ASSERT_EQ(f.ulSetChanged(h, 0), 0u);
  page->pSetContainer(0);
  page->pSetContainer(h);
  ASSERT_TRUE(page->bSelectId(item));
  auto* view = dynamic_cast<TDataItemSpectrumForm*>(page->pItemForm()->pCurrentView());
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->pGetSpectralForm(), nullptr) << view->sGetLibraryError();
  for (const char* name : {"export.qvs", "export.txt"}) {
    SCOPED_TRACE(name);
    const std::string target = (qvtest::testDir() / name).string();
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(target);
      // A text file holds the measurement and the integral when the user says so.
      if (std::string(name) == "export.txt") answers.expectMessage("Messungen gespeichert werden", vcl::IDYES);
      view->pGetSpectralForm()->btSaveAs->click();
    }
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_FALSE(view->bIsModified());
    EXPECT_FALSE(page->bIsChanged());
    EXPECT_FALSE(containerChanged());
  }
  ASSERT_TRUE(page->bSelectId(id("Notiz (.txt)")));
  ASSERT_TRUE(page->bSelectId(item));
  page->close();
  EXPECT_FALSE(page->bIsChanged());
  EXPECT_FALSE(containerChanged());
  saveAndReopen();
  EXPECT_EQ(payload(item), bytes);
  EXPECT_EQ(description(item), itemDescription);
}

// A spectrum item the library cannot read comes back as it came, even after a readable one
// was shown and the display changed: the library's handle still holds the first item's
// spectra, and they used to be stored in the second item's place.
TEST_F(PageViews, ASpectrumItemTheLibraryCannotReadIsNeverWrittenBack) {
  const std::string readable = "500 1\n550 2\n600 3\n";
  const std::string vendor = "ISD\x01\x02 a spectrometer vendor's own layout";
  const uint32_t good = addItem(0, "Messung", ".txt", readable, 3);
  const uint32_t foreign = addItem(0, "Fremd", ".isd", vendor, 3);
  const std::string foreignDescription = description(foreign);
  ASSERT_EQ(f.ulSetChanged(h, 0), 0u);
  page->pSetContainer(0);  // the page shows the container as it now is
  page->pSetContainer(h);
  ASSERT_TRUE(page->bSelectId(good));
  auto* view = dynamic_cast<TDataItemSpectrumForm*>(page->pItemForm()->pCurrentView());
  ASSERT_NE(view, nullptr);
  ASSERT_NE(view->pGetSpectralForm(), nullptr) << view->sGetLibraryError();
  EXPECT_TRUE(view->pGetSpectralForm()->bHasData());

  ASSERT_TRUE(page->bSelectId(foreign));
  ASSERT_EQ(page->pItemForm()->pCurrentView(), view);
  EXPECT_TRUE(view->bIsUnreadable());
  // The view says so in place of the first item's spectra.
  EXPECT_FALSE(view->pGetSpectralForm()->isVisibleTo(view));
  auto* notice = view->findChild<QLabel*>("lbUnreadable");
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isVisibleTo(view));
  EXPECT_NE(notice->text().toStdString().find("Fremd.isd"), std::string::npos);
  // A display change on the spectral view (as the user could make while it showed the
  // first item's spectra) still stores nothing.
  QCheckBox* integral = view->pGetSpectralForm()->cbShowMeanSpec;
  integral->setChecked(!integral->isChecked());
  EXPECT_FALSE(view->bIsModified());
  ASSERT_TRUE(page->bSelectId(id("Notiz (.txt)")));
  EXPECT_FALSE(page->bIsChanged());
  EXPECT_FALSE(containerChanged());
  saveAndReopen();
  EXPECT_EQ(payload(foreign), vendor);
  EXPECT_EQ(description(foreign), foreignDescription);
  EXPECT_EQ(payload(good), readable);

  // A readable item shows its spectra again.
  ASSERT_TRUE(page->bSelectId(good));
  view = dynamic_cast<TDataItemSpectrumForm*>(page->pItemForm()->pCurrentView());
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->bIsUnreadable());
  EXPECT_TRUE(view->pGetSpectralForm()->isVisibleTo(view));
  view->grab().save(QString::fromStdString(vcl::sScreenshotFile("qvrviewer_spectrum_readable.png")));
  ASSERT_TRUE(page->bSelectId(foreign));
  view->grab().save(QString::fromStdString(vcl::sScreenshotFile("qvrviewer_spectrum_unreadable.png")));
}

}  // namespace

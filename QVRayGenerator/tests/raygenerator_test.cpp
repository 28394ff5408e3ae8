// The ray generator window: its own configuration while it is open (and the program's
// back afterwards), a missing configuration that closes only this window, opening a
// container onto the four pages through the menu, a failed open, and the menu items that
// do nothing.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <fstream>

#include <gtest/gtest.h>

#include <QLabel>

#include "QVRayFileRays.h"
#include "SampleData.h"
#include "FormCheck.h"
#include "QvTestSupport.h"
#include "TGenerateRaysForm.h"
#include "TLanguage.h"
#include "TGyra530Config.h"
#include "TDataItemForm.h"
#include "TDataItemTextForm.h"
#include "TImageRayDataForm2.h"
#include "TQVRDataContainerForm.h"
#include "TQVRayGeneratorForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "vcl.h"

namespace {

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class RayGenerator : public testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    qvrayfile::vInstallRayEntries();
    viewerConfig = qvtest::configFile().string();
    writeText(viewerConfig, "[Test]\r\nWhere=viewer\r\n");
    getGyraGlobalConfig().Init(viewerConfig);
    generatorConfig = (qvtest::testDir() / "RayGenerator.ini").string();
    writeText(generatorConfig, "[Test]\r\nWhere=generator\r\n");
  }
  static std::string where() { return getGyraGlobalConfig().CommonReadString("Test", "Where", ""); }
  // A stand-in for the viewer's target-geometry page that records the handles it is lent.
  TGeometryPageMaker geometryPage() {
    return [this](QWidget* owner) {
      auto* page = new QWidget(owner);
      page->setWindowTitle(QString::fromUtf8(langtext::L("Zielgeometrie", "Target geometry")));
      return TRayGeneratorPage{page, [this](QVRHANDLE h) { geometryHandles.push_back(h); }};
    };
  }
  std::string sample() {
    const std::string path = (qvtest::testDir() / "sample.qvr").string();
    info = qvsample::writeSampleContainer(path);
    return path;
  }

  std::string viewerConfig, generatorConfig;
  std::vector<QVRHANDLE> geometryHandles;
  qvsample::TSampleInfo info;
};

TEST_F(RayGenerator, ReadsItsOwnConfigurationWhileOpenAndGivesTheProgramsBackOnClose) {
  vcl::TScriptedAnswers answers;
  bool seen = false;
  answers.expectModal<TQVRayGeneratorForm>([&](TQVRayGeneratorForm& form) {
    EXPECT_EQ(form.windowTitle().toStdString(), "Quorvan Ray Generator");
    EXPECT_EQ(where(), "generator");
    seen = true;
    form.reject();
  });
  EXPECT_EQ(TQVRayGeneratorForm::iShowModal(nullptr, geometryPage(), generatorConfig), vcl::mrCancel);
  EXPECT_TRUE(seen);
  EXPECT_EQ(where(), "viewer");
  EXPECT_EQ(getGyraGlobalConfig().srGetCommonIniFileName(), viewerConfig);

  // Destroyed without a close (the host's error path) it gives the configuration back too.
  {
    TQVRayGeneratorForm form(nullptr, {}, generatorConfig);
    EXPECT_EQ(where(), "generator");
  }
  EXPECT_EQ(where(), "viewer");
}

TEST_F(RayGenerator, WithoutItsConfigurationOnlyThisWindowCloses) {
  const std::string missing = (qvtest::testDir() / "bin" / "RayGenerator.ini").string();
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Die Konfigurationsdatei '" + missing + "' existiert nicht!");
  // No modal window is asked for: the script would fail on it.
  EXPECT_EQ(TQVRayGeneratorForm::iShowModal(nullptr, geometryPage(), missing), vcl::mrCancel);
  EXPECT_EQ(where(), "viewer");

  // A host that shows such a window anyway sees it close by itself.
  answers.expectMessage("existiert nicht!");
  TQVRayGeneratorForm form(nullptr, {}, missing);
  EXPECT_FALSE(form.bIsUsable());
  form.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(where(), "viewer");
}

// The window empty and with the sample open, every page, in both languages: every text fits.
TEST_F(RayGenerator, GalleryEveryPageOnTheSample) {
  const std::string path = sample();
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TQVRayGeneratorForm form(nullptr, geometryPage(), generatorConfig);
    ASSERT_TRUE(form.bIsUsable());
    qvtest::vCheckForm(form, "qvraygenerator_empty_" + language);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(path);
    form.miOpenFile->trigger();
    form.pImageRayForm->Timer1Timer();
    qvtest::vCheckForm(form, "qvraygenerator_" + language);
    // The generation page's tab is named in the language, not by its class.
    EXPECT_EQ(form.PageControl1->tabText(form.PageControl1->indexOf(form.pGenerateRaysForm)).toStdString(),
              language == "en" ? "Generate rays" : "Strahlen erzeugen");
    // The page is not blank: it says that the viewer makes no rays, and where they are made.
    form.PageControl1->setCurrentWidget(form.pGenerateRaysForm);
    EXPECT_FALSE(form.pGenerateRaysForm->lbNoRays->isHidden());
    EXPECT_EQ(form.pGenerateRaysForm->lbNoRays->text().startsWith(language == "en" ? "The viewer makes no rays"
                                                                                   : "Der Viewer erzeugt keine Strahlen"),
              true);
    qvtest::vCheckForm(form, "qvraygenerator_generate_" + language);
  });
}

TEST_F(RayGenerator, OpensAContainerOntoTheFourPagesAndAFailedOpenHidesThem) {
  const std::string path = sample();
  TQVRayGeneratorForm form(nullptr, geometryPage(), generatorConfig);
  ASSERT_TRUE(form.bIsUsable());
  form.show();
  ASSERT_EQ(form.PageControl1->count(), 4);
  for (QWidget* page : {static_cast<QWidget*>(form.pGenerateRaysForm), static_cast<QWidget*>(form.pImageRayForm),
                        static_cast<QWidget*>(form.pDataContainerForm), form.pGeometryForm})
    EXPECT_FALSE(vcl::bIsDockedVisible(*page));

  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(path);
  form.miOpenFile->trigger();
  EXPECT_EQ(answers.rLastFileRequest().sFilter, "QVR - Datei (*.qvr)|*.qvr");
  const QVRHANDLE h = form.hGetFile();
  ASSERT_NE(h, 0u);
  EXPECT_EQ(form.windowTitle().toStdString(), "Quorvan Ray Generator - sample");
  EXPECT_EQ(form.pGenerateRaysForm->hGetFile(), h);
  EXPECT_EQ(form.pImageRayForm->hGetFile(), h);
  EXPECT_EQ(form.pImageRayForm->edBildzahl->text().toStdString(), std::to_string(info.iImages));
  EXPECT_GT(form.pDataContainerForm->TreeView1->topLevelItemCount(), 0);
  EXPECT_EQ(geometryHandles, std::vector<QVRHANDLE>{h});
  for (QWidget* page : {static_cast<QWidget*>(form.pGenerateRaysForm), static_cast<QWidget*>(form.pImageRayForm),
                        static_cast<QWidget*>(form.pDataContainerForm), form.pGeometryForm})
    EXPECT_TRUE(vcl::bIsDockedVisible(*page));
  EXPECT_FALSE(form.pGauge->isVisible());
  form.PageControl1->setCurrentWidget(form.pImageRayForm);
  form.pImageRayForm->Timer1Timer();
  form.grab().save(QString::fromStdString(vcl::sScreenshotFile("qvraygenerator_window.png")));

  // A file that is no container: the pages let go of the old one first, then hide.
  const std::string bad = (qvtest::testDir() / "bad.qvr").string();
  writeText(bad, "no container");
  answers.expectMessage("Fehler beim Lesen der QVR - Datei");
  form.vOpenFile(bad);
  EXPECT_EQ(form.hGetFile(), 0u);
  EXPECT_EQ(form.windowTitle().toStdString(), "Quorvan Ray Generator");
  EXPECT_EQ(geometryHandles, (std::vector<QVRHANDLE>{h, 0}));
  EXPECT_EQ(form.pImageRayForm->hGetFile(), 0u);
  EXPECT_FALSE(vcl::bIsDockedVisible(*form.pImageRayForm));
  EXPECT_FALSE(form.pGauge->isVisible());
}

TEST_F(RayGenerator, TheGaugeFollowsTheProgressAndTheOtherMenuItemsDoNothing) {
  const std::string path = sample();
  TQVRayGeneratorForm form(nullptr, {}, generatorConfig);
  form.show();
  form.vShowProgress(true);
  EXPECT_TRUE(form.pGauge->isVisible());
  EXPECT_EQ(form.pGauge->value(), 0);
  EXPECT_EQ(form.pGauge->width(), 50 - 15);
  EXPECT_EQ(TQVRayGeneratorForm::ulProgressCallback(&form, 0, nullptr, 0, 42, 0), 0u);
  EXPECT_EQ(form.pGauge->value(), 42);
  EXPECT_EQ(TQVRayGeneratorForm::ulProgressCallback(nullptr, 0, nullptr, 0, 43, 0), 0u);
  EXPECT_EQ(form.pGauge->value(), 42);
  form.vShowProgress(false);
  EXPECT_FALSE(form.pGauge->isVisible());

  vcl::TScriptedAnswers answers;  // any dialog or message would fail the test
  form.vOpenFile(path);
  const QVRHANDLE h = form.hGetFile();
  for (QAction* item : {form.miSaveFile, form.Speichernunter1, form.Beenden1}) {
    SCOPED_TRACE(item->text().toStdString());
    item->trigger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.hGetFile(), h);
  }
  EXPECT_TRUE(answers.vsRequests().empty());
}

// Nothing in this window saves its container, so nothing in it offers an edit that would
// be lost: the tree takes no renaming, moving or dropping, its menu offers no change, an
// item's view takes no typing, and the two save items are inactive. The container file
// stays as it was and closing asks nothing.
TEST_F(RayGenerator, TheContainerTreeIsReadOnlyAsNothingHereIsSaved) {
  const std::string path = sample();
  qvsample::addSampleItems(path);
  const std::string before = qvtest::fileBytes(path);
  TQVRayGeneratorForm form(nullptr, geometryPage(), generatorConfig);
  ASSERT_TRUE(form.bIsUsable());
  form.show();
  vcl::TScriptedAnswers answers;  // anything but the open dialog fails the test
  answers.expectOpenFile(path);
  form.miOpenFile->trigger();
  ASSERT_NE(form.hGetFile(), 0u);
  EXPECT_FALSE(form.miSaveFile->isEnabled());
  EXPECT_FALSE(form.Speichernunter1->isEnabled());

  TQVRDataContainerForm& page = *form.pDataContainerForm;
  form.PageControl1->setCurrentWidget(&page);
  QTreeWidgetItem* note = nullptr;
  for (QTreeWidgetItemIterator it(page.TreeView1); *it && !note; ++it)
    if ((*it)->text(0).startsWith("Notiz")) note = *it;
  ASSERT_NE(note, nullptr);
  page.TreeView1->setCurrentItem(note);
  page.TreeView1->setFocus();
  QTest::keyClick(page.TreeView1, Qt::Key_F2);  // rename
  QTest::mouseClick(page.TreeView1->viewport(), Qt::LeftButton, {}, page.TreeView1->visualItemRect(note).center());
  EXPECT_EQ(page.TreeView1->viewport()->findChild<QLineEdit*>(), nullptr) << "an editor opened on the item";
  EXPECT_EQ(page.TreeView1->dragDropMode(), QAbstractItemView::NoDragDrop);
  EXPECT_FALSE(page.TreeView1->acceptDrops());
  page.mAddItemPopup();
  for (QAction* a : {page.miAddFileItem, page.miAddFolder, page.miDeleteItem, page.miClearFolder, page.miMoveUpItem,
                     page.miMoveDownItem, page.miMoveLeftItem})
    EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

  auto* text = dynamic_cast<TDataItemTextForm*>(page.pItemForm()->pCurrentView());
  ASSERT_NE(text, nullptr);
  const QString shown = text->Memo1->toPlainText();
  text->Memo1->setFocus();
  QTest::keyClicks(text->Memo1, "neu");
  EXPECT_EQ(text->Memo1->toPlainText(), shown);
  EXPECT_FALSE(page.bIsChanged());
  form.grab().save(QString::fromStdString(vcl::sScreenshotFile("qvraygenerator_tree_readonly.png")));

  form.reject();
  EXPECT_TRUE(answers.uPending() == 0);
  EXPECT_TRUE(qvtest::fileBytes(path) == before);
}

}  // namespace

// The navigator on project trees the tests write: what each node shows (the numbering of
// main measurements after supplementary ones), the popup rules, deleting and renaming
// answered through the answer seam with the view's files closed first, and the camera
// model of the configuration back after closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "FormCheck.h"
#include "NavigatorFixture.h"
#include "QVMemIniFile.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TIniFileEditForm.h"
#include "TMeasureLogForm.h"
#include "TMeasureProjectNavigator.h"
#include "TMeasureProjectResultForm.h"
#include "TMeasureResultForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "VclAnswers.h"

namespace {

using navtest::NavigatorTest;
namespace fs = std::filesystem;
using navtest::TEntry;
using Kind = TMeasureProjectNavigator::ENodeKind;

class Navigator : public NavigatorTest {
 protected:
  // P1: main A (two supplements, the second merged), then main B; P2: a camera
  // measurement with its container and log.
  void writeTree() {
    TEntry a{"A_one"};
    a.sUserTemplate = "KeyA=text";
    a.vSupplements = {TEntry{"A_sup0"}, TEntry{"A_sup1"}};
    a.vSupplements[1].bMerged = true;
    TEntry b{"B_two"};
    b.sUserTemplate = "KeyB=text";
    project("P1", {a, b});
    qvl("P1", "A_one", "Kunde A");
    qvl("P1", "A_sup0", "Kunde A0");
    qvl("P1", "A_sup1", "Kunde A1");
    qvl("P1", "B_two", "Kunde B");
    qvr("P1", "A_merged", false);
    TEntry c{"C_cam"};
    c.iType = 0;
    project("P2", {c});
    qvr("P2", "C_cam", true);
    put(base / "P2" / "C_cam_log.txt", "Messung gestartet");
  }
  static QTreeWidgetItem* find(TMeasureProjectNavigator& n, const std::string& text) {
    const auto items = n.TreeView1->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
  }
  static std::string shownFile(TMeasureProjectNavigator& n) {
    return n.pGetMeasureView()->edMeasureFilename->text().toStdString();
  }
  static std::string customer(TMeasureProjectNavigator& n) {
    return n.pGetMeasureView()->_pGeneralDataForm->sReadString("Allgemein", "Kunde", "?");
  }
};

// A project path longer than its field shows its beginning and its end (the project's file)
// with "…" between them; the whole path is the field's tool tip and stands in the field while
// it has the focus, to be selected and copied. The field showed the path's end only, cut at
// the left. Both languages, on every screen the gallery checks.
TEST_F(Navigator, ALongProjectPathLeavesOutItsMiddle) {
  // The projects deep below the user's folders.
  base = base / "Kundenprojekte_Leuchtenhersteller_Musterfirma_GmbH" / "Strassenbeleuchtung_Musterstadt_2024" /
         "Nahfeldmessungen_Goniophotometer_Labor_2_mit_Wiederholungsmessungen";
  fs::create_directories(base);
  QVMemIniFile config(qvtest::configFile().string());
  config.vWriteString("ProjectEditor", "Directory", base.string());
  config.vOverwriteFile(qvtest::configFile().string());
  getGyraGlobalConfig().Init(qvtest::configFile().string());
  const std::string name = "Strassenleuchte_Typ_4711";
  project(name, {TEntry{"A_one"}});
  qvl(name, "A_one", "Kunde A");
  const QString whole = QString::fromStdString((base / name / "project.prj").string());
  const QChar ellipsis(0x2026);
  qvtest::vInEachLanguage([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 1);
    n.show();
    n.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&n));
    QCoreApplication::processEvents();
    TPathEdit& field = *n.pGetProjectView()->edProjectFilename;
    ASSERT_TRUE(field.isVisible());
    EXPECT_EQ(field.sPath(), whole);
    EXPECT_EQ(field.toolTip(), whole);
    const QString shown = field.text();
    ASSERT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
    const QString head = shown.section(ellipsis, 0, 0), tail = shown.section(ellipsis, 1);
    EXPECT_TRUE(whole.startsWith(head)) << shown.toStdString();
    EXPECT_TRUE(whole.endsWith(tail)) << shown.toStdString();
    EXPECT_TRUE(tail.endsWith(QLatin1String("/project.prj"))) << shown.toStdString();
    EXPECT_GT(head.size(), 10) << shown.toStdString();
    EXPECT_LE(field.fontMetrics().horizontalAdvance(shown), field.width());
    // With the focus, the whole path to select; without, the short form again.
    field.setFocus();
    EXPECT_EQ(field.text(), whole);
    n.TreeView1->setFocus();
    EXPECT_EQ(field.text(), shown);
    qvtest::vCheckForm(n, "measure_navigator_long_project_path_" + language);
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

TEST_F(Navigator, NodesShowTheirOwnEntryAlsoAfterSupplements) {
  writeTree();
  vcl::TScriptedAnswers answers;  // any message fails the test instead of waiting
  TMeasureProjectNavigator n(nullptr, 1);
  EXPECT_EQ(n.windowTitle().toStdString(), "Messprojekt-Navigator");
  ASSERT_EQ(n.TreeView1->topLevelItemCount(), 2);
  // First opening: the first project is selected and shown.
  EXPECT_EQ(n.TreeView1->currentItem(), n.TreeView1->topLevelItem(0));
  EXPECT_TRUE(n.pGetProjectView()->isVisibleTo(&n));
  EXPECT_FALSE(n.pGetMeasureView()->isVisibleTo(&n));
  EXPECT_EQ(n.pGetProjectView()->edProjectFilename->sPath().toStdString(), (base / "P1" / "project.prj").string());
  // The read-only request of the navigator reaches pages made after it.
  EXPECT_TRUE(n.pGetProjectView()->pGetInfoForm()->pGetEditor()->bGetReadOnly());

  struct {
    const char* node;
    Kind kind;
    int main, supplement, flat;
    const char* file;      // shown result file in the project folder
    const char* customer;  // "Kunde" of the general page
    bool templA, templB;   // which main measurement's user template the page shows
    bool rayPage;
  } cases[] = {
      {"A_one", Kind::Measurement, 0, -1, 0, "A_one.qvl", "Kunde A", true, false, false},
      {"A_sup0", Kind::Supplement, 0, 0, 1, "A_sup0.qvl", "Kunde A0", true, false, false},
      {"A_sup1", Kind::Supplement, 0, 1, 2, "A_sup1.qvl", "Kunde A1", true, false, false},
      {"Ergänzungsmessung(en)", Kind::Group, 0, -1, 0, "A_merged.qvr", "", true, false, true},
      {"B_two", Kind::Measurement, 1, -1, 3, "B_two.qvl", "Kunde B", false, true, false},
  };
  for (const auto& c : cases) {
    QTreeWidgetItem* node = find(n, c.node);
    ASSERT_NE(node, nullptr) << c.node;
    const auto r = TMeasureProjectNavigator::rGetRecord(node);
    EXPECT_EQ(r.eKind, c.kind) << c.node;
    EXPECT_EQ(r.iMain, c.main) << c.node;
    EXPECT_EQ(r.iSupplement, c.supplement) << c.node;
    EXPECT_EQ(r.iFlat, c.flat) << c.node;
    n.TreeView1->setCurrentItem(node);  // as a click
    EXPECT_TRUE(n.pGetMeasureView()->isVisibleTo(&n)) << c.node;
    EXPECT_FALSE(n.pGetProjectView()->isVisibleTo(&n)) << c.node;
    EXPECT_EQ(shownFile(n), (base / "P1" / c.file).string()) << c.node;
    EXPECT_EQ(customer(n), c.customer) << c.node;
    TIniFileEditForm* general = n.pGetMeasureView()->_pGeneralDataForm;
    EXPECT_EQ(general->bEntryExists("Extra0", "KeyA"), c.templA) << c.node;
    EXPECT_EQ(general->bEntryExists("Extra1", "KeyB"), c.templB) << c.node;
    EXPECT_EQ(n.pGetMeasureView()->bIsPageVisible(5), c.rayPage) << c.node;
    EXPECT_TRUE(general->bGetReadOnly()) << c.node;
    // Delete and Rename are offered for everything but the group node.
    n.pmTreeViewPopup();
    EXPECT_EQ(n.miPMDelete->isEnabled(), c.kind != Kind::Group) << c.node;
    EXPECT_EQ(n.miPMRename->isEnabled(), c.kind != Kind::Group) << c.node;
  }
  // The handlers do nothing for the group node even when invoked.
  n.TreeView1->setCurrentItem(find(n, "Ergänzungsmessung(en)"));
  n.miPMDeleteClick();
  n.miPMRenameClick();
  EXPECT_TRUE(fs::exists(base / "P1" / "A_one.qvl"));
}

TEST_F(Navigator, NoProjectsNoViewAndNothingToDelete) {
  vcl::TScriptedAnswers answers;
  TMeasureProjectNavigator n(nullptr, 0);
  EXPECT_EQ(n.TreeView1->topLevelItemCount(), 0);
  EXPECT_FALSE(n.pGetProjectView()->isVisibleTo(&n));
  EXPECT_FALSE(n.pGetMeasureView()->isVisibleTo(&n));
  n.pmTreeViewPopup();
  EXPECT_FALSE(n.miPMDelete->isEnabled());
  EXPECT_FALSE(n.miPMRename->isEnabled());
  n.miPMDeleteClick();
  n.miPMRenameClick();
}

TEST_F(Navigator, AMeasurementWithoutFileNameIsListedUnderItsMoveString) {
  project("P", {TEntry{""}});
  TMeasureProjectNavigator n(nullptr, 0);
  ASSERT_EQ(n.TreeView1->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(n.TreeView1->topLevelItem(0)->child(0)->text(0).toStdString(), "cap_2_500x2_500");
  vcl::TScriptedAnswers answers;
  n.TreeView1->setCurrentItem(n.TreeView1->topLevelItem(0)->child(0));
  EXPECT_EQ(shownFile(n), "Messdatei nicht vorhanden");
}

TEST_F(Navigator, DeleteClosesTheViewsFilesFirstAndCancelChangesNothing) {
  writeTree();
  TMeasureProjectNavigator n(nullptr, 0);
  n.TreeView1->setCurrentItem(find(n, "C_cam"));
  ASSERT_EQ(shownFile(n), (base / "P2" / "C_cam.qvr").string());
  ASSERT_GE(iOpenDescriptors("C_cam.qvr"), 1);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Möchten Sie die Messung 'C_cam' (Messprojekt 'P2') wirklich löschen?", vcl::IDCANCEL);
    n.miPMDeleteClick();
  }
  EXPECT_TRUE(fs::exists(base / "P2" / "C_cam.qvr"));
  EXPECT_GE(iOpenDescriptors("C_cam.qvr"), 1);  // Cancel leaves the view's files open
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Möchten Sie die Messung 'C_cam' (Messprojekt 'P2') wirklich löschen?", vcl::IDOK);
    n.miPMDeleteClick();
  }
  EXPECT_EQ(listing(base / "P2"), std::vector<std::string>{"project.prj"});
  // A file still open would show here as "(deleted)".
  EXPECT_EQ(iOpenDescriptors("C_cam"), 0);
  // The tree is refilled with the project selected.
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "P2");
  EXPECT_EQ(n.TreeView1->currentItem()->childCount(), 0);
  EXPECT_TRUE(n.pGetProjectView()->isVisibleTo(&n));

  // A project: its folder goes, the tree starts again at the first project.
  n.TreeView1->setCurrentItem(find(n, "P2"));
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Möchten Sie das Messprojekt 'P2' wirklich löschen?", vcl::IDOK);
    n.miPMDeleteClick();
  }
  EXPECT_FALSE(fs::exists(base / "P2"));
  ASSERT_EQ(n.TreeView1->topLevelItemCount(), 1);
  EXPECT_EQ(n.TreeView1->currentItem(), n.TreeView1->topLevelItem(0));
}

TEST_F(Navigator, FailedDeletesShowTheFolderOperationsText) {
  writeTree();
  fs::create_directories(base / "P1" / "sub");  // a project holding a folder is not deleted
  TMeasureProjectNavigator n(nullptr, 0);
  n.TreeView1->setCurrentItem(find(n, "P1"));
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Möchten Sie das Messprojekt 'P1' wirklich löschen?", vcl::IDOK)
        .expectMessage("Fehler beim Löschen des Messprojekts\n'P1': Projektverzeichnis enthält Unterordner!",
                       vcl::IDOK);
    n.miPMDeleteClick();
  }
  EXPECT_TRUE(fs::exists(base / "P1" / "A_one.qvl"));
  EXPECT_EQ(n.TreeView1->topLevelItemCount(), 2);  // rebuilt
  // A measurement whose file is a folder: refused, the tree stays as it was.
  fs::remove(base / "P1" / "B_two.qvl");
  fs::create_directories(base / "P1" / "B_two.qvl");
  n.TreeView1->setCurrentItem(find(n, "B_two"));
  QTreeWidgetItem* before = n.TreeView1->currentItem();
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Möchten Sie die Messung 'B_two'", vcl::IDOK)
        .expectMessage("Fehler beim Löschen der Messung\n'P1//B_two': ", vcl::IDOK);
    n.miPMDeleteClick();
  }
  EXPECT_EQ(n.TreeView1->currentItem(), before);
  EXPECT_NE(read(base / "P1" / "project.prj").find("B_two"), std::string::npos);
}

TEST_F(Navigator, RenameMeasurementSelectsItUnderItsNewName) {
  writeTree();
  fs::create_directories(base / "D_new");  // a project of that name does not block a measurement
  put(base / "D_new" / "project.prj", "");
  TMeasureProjectNavigator n(nullptr, 0);
  n.TreeView1->setCurrentItem(find(n, "C_cam"));
  ASSERT_GE(iOpenDescriptors("C_cam.qvr"), 1);
  // Cancel: nothing changes and the files stay open.
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) {
      EXPECT_EQ(f.windowTitle().toStdString(), "Name der Messung");
      EXPECT_EQ(f.edName->text().toStdString(), "C_cam");
      f.edName->setText("X_y");
      f.btCancel->click();
    });
    n.miPMRenameClick();
  }
  EXPECT_TRUE(fs::exists(base / "P2" / "C_cam.qvr"));
  EXPECT_GE(iOpenDescriptors("C_cam.qvr"), 1);
  // Ok after one refused name (the project already holds "C_cam").
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) {
          f.btOk->click();  // unchanged: the measurement exists
          f.edName->setText("D_new");
          f.btOk->click();
        })
        .expectMessage("Die angegebene Messung existiert bereits!", vcl::IDOK);
    n.miPMRenameClick();
  }
  EXPECT_EQ(listing(base / "P2"), (std::vector<std::string>{"D_new.qvr", "D_new_log.txt", "project.prj"}));
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "D_new");
  EXPECT_EQ(shownFile(n), (base / "P2" / "D_new.qvr").string());
  EXPECT_EQ(iOpenDescriptors("C_cam"), 0);
  EXPECT_TRUE(n.pGetMeasureView()->bIsPageVisible(12));  // the log moved with it
  EXPECT_EQ(n.pGetMeasureView()->_pLogForm->RichEdit1->toPlainText().toStdString(), "Messung gestartet");
}

TEST_F(Navigator, RenameProjectSelectsTheRenamedProject) {
  writeTree();
  TMeasureProjectNavigator n(nullptr, 0);
  n.TreeView1->setCurrentItem(find(n, "P2"));
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) {
          EXPECT_EQ(f.windowTitle().toStdString(), "Messprojektname");
          f.edName->setText("P1");  // exists
          f.btOk->click();
          f.edName->setText("Neu 2");
          f.btOk->click();
        })
        .expectMessage("Das angegebene Projekt existiert bereits!", vcl::IDOK);
    n.miPMRenameClick();
  }
  EXPECT_TRUE(fs::exists(base / "Neu 2" / "C_cam.qvr"));
  EXPECT_FALSE(fs::exists(base / "P2"));
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "Neu 2");
  EXPECT_EQ(n.pGetProjectView()->edProjectFilename->sPath().toStdString(),
            (base / "Neu 2" / "project.prj").string());
}

TEST_F(Navigator, ClosingRestoresTheConfigurationsCameraModel) {
  writeTree();
  TDistPictManager* model = TDistPictManager::GetInstanz();
  model->vInit(nullptr);
  model->vCalc();
  ASSERT_FALSE(model->bIsInitFromQVR());
  {
    TMeasureProjectNavigator n(nullptr, 0);
    n.TreeView1->setCurrentItem(find(n, "C_cam"));
    ASSERT_EQ(shownFile(n), (base / "P2" / "C_cam.qvr").string());
    EXPECT_TRUE(model->bIsInitFromQVR());  // the container's header
    vcl::TScriptedAnswers answers;
    n.Beenden1->trigger();
  }
  EXPECT_FALSE(model->bIsInitFromQVR());
  double phi = 0, theta = 0;
  model->vGetAngleOffset(phi, theta, false);
  EXPECT_DOUBLE_EQ(phi, 5);
  EXPECT_DOUBLE_EQ(theta, -3);
}

}  // namespace

// The navigator on project trees the tests write: what each node shows (the numbering of
// main measurements after supplementary ones), the popup rules, deleting and renaming
// answered through the answer seam with the view's files closed first, and the camera
// model of the configuration back after closing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <map>

#include "FormCheck.h"
#include "NavigatorFixture.h"
#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TDoubleEdit.h"
#include "TIniFileEditForm.h"
#include "TLampSetParamForm.h"
#include "TMeasureLogForm.h"
#include "TMeasureProjectNavigator.h"
#include "TMeasureProjectResultForm.h"
#include "TMeasureResultForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "VclAnswers.h"
#include "VclForms.h"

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
    return n.pGetMeasureView()->edMeasureFilename->sPath().toStdString();
  }
  static std::string customer(TMeasureProjectNavigator& n) {
    return n.pGetMeasureView()->_pGeneralDataForm->sReadString("Allgemein", "Kunde", "?");
  }
  // A project of one measurement deep below the user's folders; its name.
  std::string deepProject() {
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
    return name;
  }
  // The navigator as the program shows it.
  static void vShow(TMeasureProjectNavigator& n) {
    vcl::vPlaceModal(n);
    n.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&n));
    QCoreApplication::processEvents();
  }
  // A click on a node, its project opened first.
  static void vClick(TMeasureProjectNavigator& n, QTreeWidgetItem* node) {
    ASSERT_NE(node, nullptr);
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) n.TreeView1->expandItem(p);
    n.TreeView1->scrollToItem(node);
    QTest::mouseClick(n.TreeView1->viewport(), Qt::LeftButton, {}, n.TreeView1->visualItemRect(node).center());
    QCoreApplication::processEvents();
  }
  // A right click on a node and a click on one of the commands of its menu.
  static void vChoose(TMeasureProjectNavigator& n, QTreeWidgetItem* node, QAction* command) {
    ASSERT_NE(node, nullptr);
    n.TreeView1->scrollToItem(node);
    qvtest::vRightClick(*n.TreeView1->viewport(), n.TreeView1->visualItemRect(node).center());
    ASSERT_TRUE(n.pmTreeView->isVisible());
    ASSERT_TRUE(command->isEnabled()) << command->text().toStdString();
    QTest::mouseClick(n.pmTreeView, Qt::LeftButton, {}, n.pmTreeView->actionGeometry(command).center());
    QCoreApplication::processEvents();
  }
  // A name typed into the name dialog and Enter pressed.
  static void vEnterName(TMeasureProjectNameForm& f, const char* name) {
    qvtest::vTypeKeys(*f.edName, QString::fromUtf8(name), Qt::Key_Return);
  }
};

// A path longer than its field: its beginning and its end (the file) with "…" between them;
// the whole path in the tool tip, and in the field while it has the focus.
void vExpectMiddleLeftOut(TPathEdit& field, QWidget& elsewhere, const QString& whole, const char* file) {
  const QChar ellipsis(0x2026);
  ASSERT_TRUE(field.isVisible());
  EXPECT_EQ(field.sPath().toStdString(), whole.toStdString());
  EXPECT_EQ(field.toolTip().toStdString(), whole.toStdString());
  const QString shown = field.text();
  ASSERT_EQ(shown.count(ellipsis), 1) << shown.toStdString();
  const QString head = shown.section(ellipsis, 0, 0), tail = shown.section(ellipsis, 1);
  EXPECT_TRUE(whole.startsWith(head)) << shown.toStdString();
  EXPECT_TRUE(whole.endsWith(tail)) << shown.toStdString();
  EXPECT_TRUE(tail.endsWith(QString::fromUtf8(file))) << shown.toStdString();
  EXPECT_GT(head.size(), 10) << shown.toStdString();
  EXPECT_LE(field.fontMetrics().horizontalAdvance(shown), field.width());
  // With the focus, the whole path to select; without, the short form again.
  field.setFocus();
  EXPECT_EQ(field.text().toStdString(), whole.toStdString());
  elsewhere.setFocus();
  EXPECT_EQ(field.text().toStdString(), shown.toStdString());
}

// A project path longer than its field shows its beginning and its end (the project's file)
// with "…" between them; the whole path is the field's tool tip and stands in the field while
// it has the focus, to be selected and copied. The field showed the path's end only, cut at
// the left. Both languages, on every screen the gallery checks.
TEST_F(Navigator, ALongProjectPathLeavesOutItsMiddle) {
  const std::string name = deepProject();
  const QString whole = QString::fromStdString((base / name / "project.prj").string());
  qvtest::vInEachLanguage([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 1);
    n.show();
    n.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&n));
    QCoreApplication::processEvents();
    vExpectMiddleLeftOut(*n.pGetProjectView()->edProjectFilename, *n.TreeView1, whole, "/project.prj");
    qvtest::vCheckForm(n, "measure_navigator_long_project_path_" + language);
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

// The measurement's path as well (it showed its beginning only, cut at the right, without a
// tool tip): the result file stays in sight.
TEST_F(Navigator, ALongMeasurementPathLeavesOutItsMiddle) {
  const std::string name = deepProject();
  const QString whole = QString::fromStdString((base / name / "A_one.qvl").string());
  qvtest::vInEachLanguage([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 1);
    vShow(n);
    n.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&n));
    vClick(n, find(n, "A_one"));
    vExpectMiddleLeftOut(*n.pGetMeasureView()->edMeasureFilename, *n.TreeView1, whole, "/A_one.qvl");
    qvtest::vCheckForm(n, "measure_navigator_long_measurement_path_" + language);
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
    int main, supplement;
    const char* file;      // shown result file in the project folder
    const char* customer;  // "Kunde" of the general page
    bool templA, templB;   // which main measurement's user template the page shows
    bool rayPage;
  } cases[] = {
      {"A_one", Kind::Measurement, 0, -1, "A_one.qvl", "Kunde A", true, false, false},
      {"A_sup0", Kind::Supplement, 0, 0, "A_sup0.qvl", "Kunde A0", true, false, false},
      {"A_sup1", Kind::Supplement, 0, 1, "A_sup1.qvl", "Kunde A1", true, false, false},
      {"Ergänzungsmessung(en)", Kind::Group, 0, -1, "A_merged.qvr", "", true, false, true},
      {"B_two", Kind::Measurement, 1, -1, "B_two.qvl", "Kunde B", false, true, false},
  };
  for (const auto& c : cases) {
    QTreeWidgetItem* node = find(n, c.node);
    ASSERT_NE(node, nullptr) << c.node;
    const auto r = TMeasureProjectNavigator::rGetRecord(node);
    EXPECT_EQ(r.eKind, c.kind) << c.node;
    EXPECT_EQ(r.iMain, c.main) << c.node;
    EXPECT_EQ(r.iSupplement, c.supplement) << c.node;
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
    // Delete and Rename are offered where they work: for a main measurement (with its
    // supplements), not for the group node nor for a supplement (they were, and always failed
    // with "Messung in Projektdatei nicht gefunden!").
    n.pmTreeViewPopup();
    EXPECT_EQ(n.miPMDelete->isEnabled(), c.kind == Kind::Measurement) << c.node;
    EXPECT_EQ(n.miPMRename->isEnabled(), c.kind == Kind::Measurement) << c.node;
  }
  // The handlers do nothing for the group node and a supplement even when invoked.
  const auto before = listing(base / "P1");
  for (const char* node : {"Ergänzungsmessung(en)", "A_sup0"}) {
    n.TreeView1->setCurrentItem(find(n, node));
    n.miPMDeleteClick();
    n.miPMRenameClick();
  }
  EXPECT_EQ(listing(base / "P1"), before);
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
  const QString before = n.TreeView1->currentItem()->text(0);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Möchten Sie die Messung 'B_two'", vcl::IDOK)
        .expectMessage("Fehler beim Löschen der Messung\n'P1//B_two': ", vcl::IDOK);
    n.miPMDeleteClick();
  }
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0), before);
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

// Renaming a measurement shown on its details page, after a name refused as existing: the
// program went down as the details page was emptied (its tree, laid out while a field was
// added, measured a unit of a field that had no row yet). Driven as a user: the node clicked,
// the details tab clicked, the rename chosen from the node's menu, the names typed.
TEST_F(Navigator, RenamingAMeasurementOnItsDetailsPageAfterARefusedName) {
  writeTree();
  TMeasureProjectNavigator n(nullptr, 0);
  vShow(n);
  vClick(n, find(n, "C_cam"));
  QTabBar* tabs = n.pGetMeasureView()->PageControl1->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  QCoreApplication::processEvents();
  ASSERT_TRUE(n.pGetMeasureView()->_pGeneralDataForm->isVisible());
  const std::string shownCustomer = customer(n);
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) {
          vEnterName(f, "C_cam");  // the project holds it
          vEnterName(f, "D_new");
        })
        .expectMessage("Die angegebene Messung existiert bereits!", vcl::IDOK);
    vChoose(n, find(n, "C_cam"), n.miPMRename);
  }
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "D_new");
  EXPECT_EQ(shownFile(n), (base / "P2" / "D_new.qvr").string());
  EXPECT_TRUE(n.pGetMeasureView()->_pGeneralDataForm->isVisible());
  EXPECT_EQ(customer(n), shownCustomer);
}

// A rename or delete the folder operations refuse leaves the measurement shown as before: its
// file, its details and its LID (the view was emptied for the operation and stayed empty,
// zeros and empty fields under a file that still exists). A project file another program
// replaced while the measurement's files moved refuses the rename: the files go back.
std::function<void()> vAnotherProgramSaves;

TEST_F(Navigator, ARefusedRenameOrDeleteShowsTheMeasurementAgain) {
  const struct {
    const char* what;
    std::function<void(const fs::path& project)> setUp;
    bool rename;
    const char* failure;
  } cases[] = {
      {"rename while another program rewrites the project file",
       [](const fs::path& p) {
         put(p / "C_cam_pe_scandata.dat", "scan");
         vAnotherProgramSaves = [p] {  // its own copy, renamed into place
           put(p / "saved.tmp", read(p / "project.prj"));
           fs::rename(p / "saved.tmp", p / "project.prj");
         };
       },
       true, "Die Dateien der Messung tragen wieder ihre alten Namen."},
      {"delete with a folder in the place of its log",
       [](const fs::path& p) {
         fs::remove(p / "C_cam_log.txt");
         fs::create_directory(p / "C_cam_log.txt");
       },
       false, "Fehler beim Löschen der Messung\n'P2//C_cam': Projektverzeichnis enthält Unterordner!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(base);
    writeTree();
    c.setUp(base / "P2");
    TMeasureProjectNavigator n(nullptr, 0);
    vShow(n);
    vClick(n, find(n, "C_cam"));
    const std::string shownCustomer = customer(n);
    ASSERT_NE(shownCustomer, "?");
    ASSERT_TRUE(n.pGetMeasureView()->bIsPageVisible(1));
    {
      // Another program, at the moment the measurement's files have moved.
      const TMovedObserverGuard meanwhile([] {
        if (vAnotherProgramSaves) vAnotherProgramSaves();
      });
      vcl::TScriptedAnswers answers;
      if (c.rename)
        answers.expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) { vEnterName(f, "D_new"); });
      else
        answers.expectMessage("Möchten Sie die Messung 'C_cam' (Messprojekt 'P2') wirklich löschen?", vcl::IDOK);
      answers.expectMessage(c.failure, vcl::IDOK);
      vChoose(n, find(n, "C_cam"), c.rename ? n.miPMRename : n.miPMDelete);
    }
    vAnotherProgramSaves = nullptr;
    EXPECT_TRUE(fs::exists(base / "P2" / "C_cam.qvr"));
    EXPECT_TRUE(fs::exists(base / "P2" / "C_cam_log.txt"));
    ASSERT_NE(n.TreeView1->currentItem(), nullptr);
    EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "C_cam");
    EXPECT_EQ(shownFile(n), (base / "P2" / "C_cam.qvr").string());
    EXPECT_EQ(customer(n), shownCustomer);
    EXPECT_TRUE(n.pGetMeasureView()->bIsPageVisible(1)) << "the LID graph";
    EXPECT_TRUE(n.pGetMeasureView()->bIsPageVisible(5)) << "the rays";
  }
}

// A project folder is used by its name on disk: "Projekt (alt)", as a file manager names a
// copy, beside a folder named as the cleaning of typed names would turn it ("Projekt _alt_").
// The project showed the other folder's file and measurements, its rename acted on the other
// folder, its measurement's delete failed; only the deletion of the project took the right one.
TEST_F(Navigator, AProjectFolderIsUsedByItsNameOnDisk) {
  project("Projekt (alt)", {TEntry{"A_one"}});
  qvl("Projekt (alt)", "A_one", "Kunde alt");
  put(base / "Projekt (alt)" / "A_one_log.txt", "log");
  project("Projekt _alt_", {TEntry{"B_two"}});
  qvl("Projekt _alt_", "B_two", "Kunde Unterstrich");
  project("Kopie (2)", {TEntry{"C_three"}});
  const std::string twin = read(base / "Projekt _alt_" / "project.prj");
  vcl::TScriptedAnswers answers;  // no message but the questions below
  TMeasureProjectNavigator n(nullptr, 0);
  vShow(n);
  QTreeWidgetItem* old = find(n, "Projekt (alt)");
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(old->childCount(), 1);
  EXPECT_EQ(old->child(0)->text(0).toStdString(), "A_one");
  vClick(n, old);
  EXPECT_EQ(n.pGetProjectView()->edProjectFilename->sPath().toStdString(),
            (base / "Projekt (alt)" / "project.prj").string());
  EXPECT_EQ(n.pGetProjectView()->pGetInfoForm()->pGetEditor()->sReadString("Allgemein", "Messlabor", "?"),
            "Lab Projekt (alt)");
  ASSERT_NE(find(n, "A_one"), nullptr);
  vClick(n, find(n, "A_one"));
  EXPECT_EQ(shownFile(n), (base / "Projekt (alt)" / "A_one.qvl").string());
  EXPECT_EQ(customer(n), "Kunde alt");

  // Its measurement's files go, and its entry.
  answers.expectMessage("Möchten Sie die Messung 'A_one' (Messprojekt 'Projekt (alt)') wirklich löschen?", vcl::IDOK);
  vChoose(n, find(n, "A_one"), n.miPMDelete);
  EXPECT_EQ(listing(base / "Projekt (alt)"), std::vector<std::string>{"project.prj"});
  EXPECT_NE(read(base / "Projekt (alt)" / "project.prj").find("Count=0"), std::string::npos);

  // The rename dialog proposes its name as it is; the folder itself moves.
  answers.expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) {
    EXPECT_EQ(f.edName->text().toStdString(), "Projekt (alt)");
    vEnterName(f, "Projekt neu");
  });
  vChoose(n, find(n, "Projekt (alt)"), n.miPMRename);
  EXPECT_FALSE(fs::exists(base / "Projekt (alt)"));
  EXPECT_TRUE(fs::exists(base / "Projekt neu" / "project.prj"));
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "Projekt neu");

  answers.expectMessage("Möchten Sie das Messprojekt 'Kopie (2)' wirklich löschen?", vcl::IDOK);
  vChoose(n, find(n, "Kopie (2)"), n.miPMDelete);
  EXPECT_FALSE(fs::exists(base / "Kopie (2)"));
  // The twin was never touched.
  EXPECT_EQ(listing(base / "Projekt _alt_"), (std::vector<std::string>{"B_two.qvl", "project.prj"}));
  EXPECT_EQ(read(base / "Projekt _alt_" / "project.prj"), twin);
}

// A typed name that the naming rules change is shown as it will be made, with a word why, and
// made at the next Ok: a project name with brackets, and a measurement name with blanks, which
// a project file cannot hold (it ends a measurement's name at a blank; "M1 Kamera neu" was
// refused after the dialog had said blanks were allowed).
TEST_F(Navigator, ATypedNameIsMadeAsTheDialogShowsIt) {
  const struct {
    const char* node;
    bool measurement;
    const char* typed;
    const char* shown;
    const char* made;  // a file the rename leaves in the base directory
  } cases[] = {
      {"P2", false, "Kopie C (neu)", "Kopie C _neu_", "Kopie C _neu_/C_cam.qvr"},
      {"C_cam", true, "M1 Kamera neu", "M1_Kamera_neu", "P2/M1_Kamera_neu.qvr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::remove_all(base);
    writeTree();
    TMeasureProjectNavigator n(nullptr, 0);
    vShow(n);
    vClick(n, find(n, c.node));
    {
      vcl::TScriptedAnswers answers;
      answers.expectModal<TMeasureProjectNameForm>([&](TMeasureProjectNameForm& f) {
        EXPECT_EQ(f.lbAuthorChar->text().contains("keine Leerzeichen"), c.measurement);
        EXPECT_FALSE(f.lbCleaned->isVisible());
        vEnterName(f, c.typed);
        EXPECT_EQ(f.edName->text().toStdString(), c.shown);
        EXPECT_TRUE(f.lbCleaned->isVisible());
        EXPECT_EQ(f.result(), 0) << "the dialog stays open";
        QTest::keyClick(f.edName, Qt::Key_Return);
        EXPECT_EQ(f.result(), vcl::mrOk);
      });
      vChoose(n, find(n, c.node), n.miPMRename);
    }
    EXPECT_TRUE(fs::exists(base / c.made));
    ASSERT_NE(n.TreeView1->currentItem(), nullptr);
    EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), c.shown);
  }
}

// The navigator speaks the screen's language: the commands of a node's menu, the group node
// of supplementary measurements (the menu said "Löschen" and "Umbenennen..." on an English
// screen, the group "Ergänzungsmessung(en)").
TEST_F(Navigator, TheMenuAndTheTreeSpeakTheScreensLanguage) {
  writeTree();
  qvtest::vInEachLanguage([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 0);
    vShow(n);
    QTreeWidgetItem* main = find(n, "A_one");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->childCount(), 1);
    const std::string group = main->child(0)->text(0).toStdString();
    EXPECT_EQ(group, language == "en" ? "Supplementary measurement(s)" : "Ergänzungsmessung(en)");
    EXPECT_TRUE(qvtest::vsForeignWords(group).empty()) << group;
    vClick(n, main);
    qvtest::vRightClick(*n.TreeView1->viewport(), n.TreeView1->visualItemRect(main).center());
    ASSERT_TRUE(n.pmTreeView->isVisible());
    std::vector<std::string> commands;
    for (const QAction* a : n.pmTreeView->actions()) commands.push_back(a->text().toStdString());
    n.pmTreeView->close();
    EXPECT_EQ(commands, language == "en" ? (std::vector<std::string>{"Delete", "Rename..."})
                                         : (std::vector<std::string>{"Löschen", "Umbenennen..."}));
    for (const std::string& c : commands) EXPECT_TRUE(qvtest::vsForeignWords(c).empty()) << c;
    qvtest::vCheckForm(n, "measure_navigator_tree_" + language);
  });
}

// The navigator shows projects and keeps nothing of what is typed on them (nothing goes back
// to a project file): its lamp button shows the lamps without taking edits. The lamp dialog
// took the edits, the page showed them, and they went without a word.
TEST_F(Navigator, TheLampsOfAProjectAreShownNotEdited) {
  project("P", {TEntry{"A_one"}},
          "[MeasureProject/Common/LampSet]\nCount=1\n[MeasureProject/Common/LampSet/Lamp0]\nType=T5\nNumber=7\n"
          "Power=35\nLuminousFlux=3300\n");
  const std::string before = read(base / "P" / "project.prj");
  qvtest::vInEachLanguage([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 0);
    vShow(n);
    vClick(n, find(n, "P"));
    TIniFileEditForm* editor = n.pGetProjectView()->pGetInfoForm()->pGetEditor();
    auto* lamps = qobject_cast<QPushButton*>(editor->pGetControl("Lampe", "Bearbeiten"));
    ASSERT_NE(lamps, nullptr);
    const std::string view = language == "en" ? "Show..." : "Anzeigen...";
    EXPECT_EQ(lamps->text().toStdString(), view);
    const auto rows = editor->pGetTree()->findItems(QString::fromStdString(view), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(rows.size(), 1) << "the button's entry";
    EXPECT_EQ(editor->pGetTree()->itemWidget(rows.first(), 1), lamps);
    answers.expectModal<TLampSetParamForm>([&](TLampSetParamForm& d) {
      ASSERT_EQ(d.iGetPageCount(), 1);
      TLampParamForm& lamp = *d.pGetPage(0);
      qvtest::vTypeKeys(*lamp.edType, "HIT");
      qvtest::vTypeKeys(*lamp.dePower, "70");
      qvtest::vTypeKeys(*d.deCount, "3");
      EXPECT_EQ(lamp.edType->text().toStdString(), "T5");
      EXPECT_DOUBLE_EQ(lamp.dePower->Value(), 35);
      EXPECT_EQ(d.iGetPageCount(), 1);
      EXPECT_FALSE(d.bIsChanged());
      EXPECT_FALSE(d.btCancel->isVisible()) << "nothing to cancel";
      qvtest::vCheckForm(d, "lamp_dialog_view_" + language);
      QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    QTest::mouseClick(lamps, Qt::LeftButton);
    EXPECT_EQ(editor->sReadString("Lampe", "Typ0", "?"), "T5");
    EXPECT_EQ(editor->iReadInteger("Lampe", "Anzahl", -1), 1);
    EXPECT_DOUBLE_EQ(editor->dReadFloat("Lampe", "Leistung0", -1), 35);
    EXPECT_EQ(n.pGetProjectView()->pGetInfoForm()->rGetInfoParam().rGetLampSetParam().rGetLampParam(0).sGetType(),
              "T5");
  });
  EXPECT_EQ(read(base / "P" / "project.prj"), before);
}

// A damaged project is listed as damaged, beside the others as they are; it can be renamed and
// deleted as a folder, asked about by its name.
TEST_F(Navigator, ADamagedProjectCanBeRenamedAndDeleted) {
  writeTree();
  put(base / "Alt" / "project.prj", "[MeasureProject/MeasureList]\nCount=1\n");
  put(base / "Alt" / "M1.qvl", "lid");
  vcl::TScriptedAnswers answers;
  TMeasureProjectNavigator n(nullptr, 0);
  vShow(n);
  ASSERT_EQ(n.TreeView1->topLevelItemCount(), 3);
  QTreeWidgetItem* damaged = n.TreeView1->topLevelItem(0);
  EXPECT_EQ(damaged->text(0).toStdString(), "Alt (beschädigt)");
  EXPECT_TRUE(n.lbDamaged->isVisible());  // the first project, selected on opening
  answers.expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) {
    EXPECT_EQ(f.edName->text().toStdString(), "Alt");
    vEnterName(f, "Verworfen");
  });
  vChoose(n, damaged, n.miPMRename);
  EXPECT_TRUE(fs::exists(base / "Verworfen" / "M1.qvl"));
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "Verworfen (beschädigt)");
  answers.expectMessage("Möchten Sie das Messprojekt 'Verworfen' wirklich löschen?", vcl::IDOK);
  vChoose(n, n.TreeView1->currentItem(), n.miPMDelete);
  EXPECT_FALSE(fs::exists(base / "Verworfen"));
  EXPECT_EQ(n.TreeView1->topLevelItemCount(), 2);
  EXPECT_EQ(answers.vsRequests().size(), 2u);
}

// Two programs on the demo's project: the second deletes M1_Kamera while the first still lists
// it. Clicked in the first, "M1_Kamera" showed M2_Photometer's LID file under that name (its
// node passed only its place in the list), its supplement ended in a bare "Index (1) out of
// range (0 ... 1)", and a rename went on a place that held another measurement. Now each node
// out of date says that the project changed, naming the project file, and the tree shows the
// project as it is, with the measurement of the node's name where it is still listed; nothing
// is shown under another measurement's name, nothing renamed. In both languages.
TEST_F(Navigator, AnOutOfDateNodeSaysTheProjectChangedAndShowsItAsItIs) {
  qvtest::vInEachLanguage([&](const std::string& language) {
    const bool en = language == "en";
    const fs::path folder = qvtest::testDir() / ("demo_" + language);
    qvsample::writeDemo(folder.string());
    getGyraGlobalConfig().Init((folder / qvsample::kDemoConfigName).string());
    const fs::path p = folder / qvsample::kDemoProjectFolder / qvsample::kDemoProjectName;
    const std::string photometerFile = (p / "M2_Photometer.qvl").string();
    const auto changed = [&](const std::string& label) {
      return TGetMeasureProjectList::sProjectChangedText((p / "project.prj").string(), label);
    };
    const std::string asItIs =
        en ? "\nThe list now shows the project as it is." : "\nDie Liste zeigt das Projekt jetzt, wie es ist.";
    // The first program: a window per way of coming upon the change, all read before it; the
    // last has M2_Photometer shown already.
    std::vector<std::unique_ptr<TMeasureProjectNavigator>> first;
    for (int i = 0; i < 5; ++i) {
      first.push_back(std::make_unique<TMeasureProjectNavigator>(nullptr, 2));
      vShow(*first.back());
    }
    vClick(*first[4], find(*first[4], "M2_Photometer"));
    ASSERT_EQ(shownFile(*first[4]), photometerFile);
    {
      // The second program deletes M1_Kamera, as its user does.
      TMeasureProjectNavigator second(nullptr, 2);
      vShow(second);
      vcl::TScriptedAnswers answers;
      answers.expectMessage(en ? "Do you want the measurement 'M1_Kamera'" : "Möchten Sie die Messung 'M1_Kamera'",
                            vcl::IDOK);
      vChoose(second, find(second, "M1_Kamera"), second.miPMDelete);
      ASSERT_FALSE(fs::exists(p / "M1_Kamera.qvr"));
    }
    const auto before = listing(p);
    const auto expectAsItIs = [&](TMeasureProjectNavigator& n) {
      QTreeWidgetItem* project = n.TreeView1->topLevelItem(0);
      ASSERT_EQ(project->childCount(), 1);
      EXPECT_EQ(project->child(0)->text(0).toStdString(), "M2_Photometer");
      EXPECT_EQ(listing(p), before);
    };
    const struct {
      const char* node;
      const char* label;
    } gone[] = {{"M1_Kamera", "M1_Kamera"},
                {"M1_Ergaenzung", "M1_Ergaenzung"},
                {en ? "Supplementary measurement(s)" : "Ergänzungsmessung(en)", "M1_Kamera"}};
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(gone[i].node);
      TMeasureProjectNavigator& n = *first[i];
      vcl::TScriptedAnswers answers;  // this message and no other
      answers.expectMessage(changed(gone[i].label) + asItIs, vcl::IDOK);
      vClick(n, find(n, gone[i].node));
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      if (i == 0) {
        EXPECT_TRUE(vcl::bWriteMessagePicture(answers.vsRequests()[0], vcl::MB_OK | vcl::MB_ICONEXCLAMATION,
                                              "measure_navigator_project_changed_" + language));
      }
      EXPECT_NE(shownFile(n), photometerFile);
      expectAsItIs(n);
      EXPECT_EQ(n.TreeView1->currentItem(), n.TreeView1->topLevelItem(0));  // gone: its project
      EXPECT_TRUE(n.pGetProjectView()->isVisibleTo(&n));
      EXPECT_FALSE(n.pGetMeasureView()->isVisibleTo(&n));
    }
    // M2_Photometer, still listed one place higher: shown, under its own name.
    {
      TMeasureProjectNavigator& n = *first[3];
      vcl::TScriptedAnswers answers;
      answers.expectMessage(changed("M2_Photometer") + asItIs, vcl::IDOK);
      vClick(n, find(n, "M2_Photometer"));
      EXPECT_EQ(answers.vsRequests().size(), 1u);
      expectAsItIs(n);
      ASSERT_NE(n.TreeView1->currentItem(), nullptr);
      EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "M2_Photometer");
      EXPECT_EQ(shownFile(n), photometerFile);
    }
    // A rename from the tree out of date asks for no name: it says the same.
    {
      TMeasureProjectNavigator& n = *first[4];
      vcl::TScriptedAnswers answers;
      answers.expectMessage(changed("M2_Photometer") + asItIs, vcl::IDOK);
      vChoose(n, find(n, "M2_Photometer"), n.miPMRename);
      EXPECT_EQ(answers.vsRequests().size(), 1u);
      expectAsItIs(n);
      EXPECT_EQ(shownFile(n), photometerFile);
    }
    // Another program renames M2_Photometer while the name dialog is open: the rename is
    // refused saying so, and the tree shows the other program's name.
    {
      TMeasureProjectNavigator n(nullptr, 2);
      vShow(n);
      vClick(n, find(n, "M2_Photometer"));
      vcl::TScriptedAnswers answers;
      answers
          .expectModal<TMeasureProjectNameForm>([&](TMeasureProjectNameForm& f) {
            TGetMeasureProjectList other;
            ASSERT_TRUE(other.bRenameMeas(qvsample::kDemoProjectName, 0, "M2_Photometer", "M2_Dritt"))
                << other.rsGetLastErrTxt();
            vEnterName(f, "M2_Neu");
          })
          .expectMessage(std::string(en ? "project: '" : "Projekt: '") + qvsample::kDemoProjectName +
                             (en ? "', old: 'M2_Photometer': new: 'M2_Neu': " : "', alt: 'M2_Photometer', neu: 'M2_Neu': ") +
                             changed("M2_Photometer"),
                         vcl::IDOK);
      vChoose(n, find(n, "M2_Photometer"), n.miPMRename);
      EXPECT_EQ(answers.vsRequests().size(), 2u);
      EXPECT_NE(find(n, "M2_Dritt"), nullptr);
      EXPECT_EQ(find(n, "M2_Photometer"), nullptr);
      EXPECT_TRUE(fs::exists(p / "M2_Dritt.qvl"));
      EXPECT_FALSE(fs::exists(p / "M2_Neu.qvl"));
    }
  });
}

// A project as a measuring program leaves it: a camera measurement with its supplementary
// measurement merged into M1_merged.qvr, a photometer measurement and a planned one (no files
// yet); with finished twice when the file names it twice.
class ProjectEntries : public Navigator {
 protected:
  fs::path writeProject(bool twice = false) {
    TEntry camera{"M1_Kamera"};
    camera.iType = 0;
    camera.vSupplements = {TEntry{"M1_Erg"}};
    camera.vSupplements[0].iType = 0;
    camera.vSupplements[0].bMerged = true;
    TEntry planned{"M3_Geplant", false};
    std::vector<TEntry> entries = {camera, TEntry{twice ? "M3_Geplant" : "M2_Photometer"}, planned};
    const fs::path p = project("P", entries);
    for (const char* c : {"M1_Kamera", "M1_Erg", "M1_merged"}) qvr("P", c, false);
    put(p / "M1_Kamera_log.txt", "Kamera");
    const std::string finished = twice ? "M3_Geplant" : "M2_Photometer";
    qvl("P", finished, "Kunde 2");
    put(p / (finished + "_log.txt"), "Photometer");
    return p;
  }
  static std::map<std::string, std::string> folderBytes(const fs::path& dir) {
    std::map<std::string, std::string> v;
    for (const std::string& f : listing(dir)) v[f] = read(dir / f);
    return v;
  }
  static std::map<std::string, std::string> renamed(std::map<std::string, std::string> folder, const std::string& from,
                                                    const std::string& to) {
    std::map<std::string, std::string> out;
    for (auto& [name, bytes] : folder)
      out[name.rfind(from, 0) == 0 ? to + name.substr(from.size()) : name] = std::move(bytes);
    return out;
  }
  static std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }
};

// Renamed to the planned measurement's name, the photometer measurement was taken without a
// word (the dialog looked at files only); the dialog now refuses it as existing, and the name
// typed next is made: its files and that one "Filename", every other byte as it was.
TEST_F(ProjectEntries, ANameOfAPlannedMeasurementIsRefused) {
  const fs::path p = writeProject();
  const auto before = folderBytes(p);
  TMeasureProjectNavigator n(nullptr, 0);
  vShow(n);
  vClick(n, find(n, "M2_Photometer"));
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) {
          vEnterName(f, "M3_Geplant");
          EXPECT_EQ(f.result(), 0) << "the dialog stays open";
          vEnterName(f, "M4_Photometer");
        })
        .expectMessage("Die angegebene Messung existiert bereits!\nDie Messung 'M3_Geplant' existiert bereits in der "
                       "Projektdatei!",
                       vcl::IDOK);
    vChoose(n, find(n, "M2_Photometer"), n.miPMRename);
  }
  auto want = renamed(before, "M2_Photometer", "M4_Photometer");
  want["project.prj"] = replaced(before.at("project.prj"), "Filename=M2_Photometer\n", "Filename=M4_Photometer\n");
  EXPECT_EQ(folderBytes(p), want);
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "M4_Photometer");
  EXPECT_EQ(shownFile(n), (p / "M4_Photometer.qvl").string());
}

// A project file that names a measurement twice, a finished one and a planned one: deleting the
// planned node deleted the finished measurement and its files and left the planned entry. Now
// the node chosen goes: the question names its entry and no file (the files are the finished
// one's), and the finished measurement stays with every file.
TEST_F(ProjectEntries, DeletingThePlannedNodeLeavesTheFinishedOneOfItsName) {
  const fs::path p = writeProject(true);
  const auto before = folderBytes(p);
  TMeasureProjectNavigator n(nullptr, 0);
  vShow(n);
  QTreeWidgetItem* project = find(n, "P");
  ASSERT_EQ(project->childCount(), 3);
  QTreeWidgetItem* finished = project->child(1);
  QTreeWidgetItem* planned = project->child(2);
  ASSERT_EQ(planned->text(0).toStdString(), "M3_Geplant");
  vClick(n, finished);
  EXPECT_EQ(shownFile(n), (p / "M3_Geplant.qvl").string());
  vClick(n, planned);
  EXPECT_EQ(shownFile(n), "Messdatei nicht vorhanden");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Möchten Sie die Messung 'M3_Geplant' (Messprojekt 'P') wirklich löschen?\n(Bestehende "
                          "Messergebnisse werden ebenfalls gelöscht!)\n\nEinträge der Projektdatei:\n    M3_Geplant\n"
                          "Dateien: keine",
                          vcl::IDOK);
    vChoose(n, planned, n.miPMDelete);
  }
  auto want = before;
  const std::string prj = before.at("project.prj");
  want["project.prj"] = replaced(prj.substr(0, prj.find("[MeasureProject/MeasureList/Measure2]")), "Count=3", "Count=2");
  EXPECT_EQ(folderBytes(p), want);
  project = find(n, "P");
  ASSERT_EQ(project->childCount(), 2);
  vClick(n, project->child(1));
  EXPECT_EQ(shownFile(n), (p / "M3_Geplant.qvl").string());
  EXPECT_EQ(customer(n), "Kunde 2");
}

// Deleting a main measurement: the question names every entry and file the deletion removes,
// its supplement's and the merged result among them (the supplement's entry went while its
// files and the merged result stayed where the navigator no longer reaches them), and OK
// removes all of them. In both languages.
TEST_F(ProjectEntries, DeletingAMeasurementNamesAndRemovesItsSupplementAndMergedResult) {
  qvtest::vInEachLanguage([&](const std::string& language) {
    fs::remove_all(base);
    const fs::path p = writeProject();
    TMeasureProjectNavigator n(nullptr, 0);
    vShow(n);
    vClick(n, find(n, "M1_Kamera"));
    vcl::TScriptedAnswers answers;
    const std::string question =
        language == "en"
            ? "Do you want the measurement 'M1_Kamera' (project 'P') delete?\n(Existing measurement results will be "
              "deleted!)\n\nEntries of the project file:\n    M1_Kamera\n    M1_Erg (supplementary measurement)\n"
              "Files:\n    M1_Kamera.qvr\n    M1_Kamera_log.txt\n    M1_merged.qvr\n    M1_Erg.qvr"
            : "Möchten Sie die Messung 'M1_Kamera' (Messprojekt 'P') wirklich löschen?\n(Bestehende Messergebnisse "
              "werden ebenfalls gelöscht!)\n\nEinträge der Projektdatei:\n    M1_Kamera\n    M1_Erg "
              "(Ergänzungsmessung)\nDateien:\n    M1_Kamera.qvr\n    M1_Kamera_log.txt\n    M1_merged.qvr\n    "
              "M1_Erg.qvr";
    answers.expectMessage(question, vcl::IDOK);
    vChoose(n, find(n, "M1_Kamera"), n.miPMDelete);
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    EXPECT_NE(answers.vsRequests()[0].find(question), std::string::npos) << answers.vsRequests()[0];
    EXPECT_TRUE(vcl::bWriteMessagePicture(answers.vsRequests()[0], vcl::MB_OKCANCEL,
                                          "measure_navigator_delete_question_" + language));
    EXPECT_EQ(listing(p), (std::vector<std::string>{"M2_Photometer.qvl", "M2_Photometer_log.txt", "project.prj"}));
    QTreeWidgetItem* project = find(n, "P");
    ASSERT_EQ(project->childCount(), 2);
    EXPECT_EQ(project->child(0)->text(0).toStdString(), "M2_Photometer");
    EXPECT_EQ(project->child(0)->childCount(), 0);
  });
}

// Renaming a main measurement takes its merged result along under the name the project
// derives (it stayed behind, and the supplementary measurements' group found no file).
TEST_F(ProjectEntries, RenamingAMeasurementTakesItsMergedResultAlong) {
  const fs::path p = writeProject();
  const auto before = folderBytes(p);
  TMeasureProjectNavigator n(nullptr, 0);
  vShow(n);
  vClick(n, find(n, "M1_Kamera"));
  vcl::TScriptedAnswers answers;  // no message
  answers.expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) { vEnterName(f, "M5_Kamera"); });
  vChoose(n, find(n, "M1_Kamera"), n.miPMRename);
  auto want = renamed(renamed(before, "M1_Kamera", "M5_Kamera"), "M1_merged", "M5_merged");
  want["project.prj"] = replaced(before.at("project.prj"), "Filename=M1_Kamera\n", "Filename=M5_Kamera\n");
  EXPECT_EQ(folderBytes(p), want);
  n.TreeView1->setCurrentItem(find(n, "Ergänzungsmessung(en)"));  // as a click
  EXPECT_EQ(shownFile(n), (p / "M5_merged.qvr").string());
  EXPECT_EQ(n.pGetMeasureView()->bIsPageVisible(5), true);
  EXPECT_EQ(answers.vsRequests().size(), 1u);
}

// A program that takes no lock (the measuring program) renames a measurement of the project
// while the navigator renames another one, at the moment the navigator's files have moved and
// project.prj is not yet written: the navigator's write is refused naming the file, its files
// go back, and the other program's change stays; the tree shows the project as it now is.
// project.prj named the other program's measurement by its old name, whose files were gone.
// (Programs of this system take turns: the folder tests show that.)
TEST_F(ProjectEntries, AnotherProgramsRenameMeanwhileIsKept) {
  const fs::path p = writeProject();
  const auto before = folderBytes(p);
  const TMovedObserverGuard meanwhile([&] {
    for (const auto& [name, bytes] : before)
      if (name.rfind("M2_Photometer", 0) == 0)
        fs::rename(p / name, p / ("M6_Photometer" + name.substr(std::string("M2_Photometer").size())));
    put(p / "project.prj", replaced(before.at("project.prj"), "Filename=M2_Photometer\n", "Filename=M6_Photometer\n"));
  });
  TMeasureProjectNavigator n(nullptr, 0);
  vShow(n);
  vClick(n, find(n, "M1_Kamera"));
  vcl::TScriptedAnswers answers;
  answers.expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) { vEnterName(f, "M5_Kamera"); })
      .expectMessage("Fehler beim Umbenennen der Messung\nProjekt: 'P', alt: 'M1_Kamera', neu: 'M5_Kamera': ", vcl::IDOK);
  vChoose(n, find(n, "M1_Kamera"), n.miPMRename);
  ASSERT_EQ(answers.vsRequests().size(), 2u);
  const std::string& message = answers.vsRequests()[1];
  EXPECT_NE(message.find((p / "project.prj").string()), std::string::npos) << message;
  EXPECT_NE(message.find("Die Dateien der Messung tragen wieder ihre alten Namen."), std::string::npos) << message;
  auto want = renamed(before, "M2_Photometer", "M6_Photometer");
  want["project.prj"] = replaced(before.at("project.prj"), "Filename=M2_Photometer\n", "Filename=M6_Photometer\n");
  EXPECT_EQ(folderBytes(p), want);
  ASSERT_NE(n.TreeView1->currentItem(), nullptr);
  EXPECT_EQ(n.TreeView1->currentItem()->text(0).toStdString(), "M1_Kamera");
  EXPECT_EQ(shownFile(n), (p / "M1_Kamera.qvr").string());
  EXPECT_NE(find(n, "M6_Photometer"), nullptr);
  EXPECT_EQ(find(n, "M2_Photometer"), nullptr);
}

}  // namespace

// The demo's measurement project as the navigator shows it on the demo configuration the
// run command starts on: the project with its information, the camera measurement on
// every page, the photometer measurement on the pages of a LID file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <functional>
#include <tuple>
#include <fstream>
#include <string>

#include "FormCheck.h"
#include "QVSpecFileLibrary.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TIniFileEditForm.h"
#include "TLanguage.h"
#include "TMeasureProjectNavigator.h"
#include "TMeasureProjectResultForm.h"
#include "TMeasureResultForm.h"
#include "TQVRDataContainerForm.h"
#include "TScanRawDataForm.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// The demo (sample, project and configuration) in the test's folder, its configuration in use.
fs::path writeDemo() {
  vcl::vEnsureTestApplication();
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  const fs::path folder = qvtest::testDir() / "demo";
  qvsample::writeDemo(folder.string());
  getGyraGlobalConfig().Init((folder / qvsample::kDemoConfigName).string());
  return folder;
}

TEST(DemoProject, TheNavigatorShowsTheProjectAndEveryPageOfItsMeasurements) {
  TLanguage::setDeutsch();
  const fs::path folder = writeDemo();
  vcl::TScriptedAnswers answers;  // nothing goes wrong on the way: no message is expected

  TMeasureProjectNavigator n(nullptr, 2);
  ASSERT_EQ(n.TreeView1->topLevelItemCount(), 1);
  QTreeWidgetItem* project = n.TreeView1->topLevelItem(0);
  EXPECT_EQ(project->text(0).toStdString(), qvsample::kDemoProjectName);
  ASSERT_EQ(project->childCount(), 2);
  EXPECT_EQ(project->child(0)->text(0).toStdString(), qvsample::kDemoCameraMeasurement);
  EXPECT_EQ(project->child(1)->text(0).toStdString(), qvsample::kDemoPhotometerMeasurement);

  // The project: its information by the information template the demo ships.
  n.vShowNode(project);
  TIniFileEditForm* info = n.pGetProjectView()->pGetInfoForm()->pGetEditor();
  EXPECT_EQ(info->sReadString("Allgemein", "Messlabor", "?"), "Demo-Labor");
  EXPECT_EQ(info->sReadString("Lampe", "Anzahl", "?"), "1");
  // (to the last bits: the efficiency is the LID flux over the lamp's, each written as a number)
  EXPECT_DOUBLE_EQ(info->dReadFloat("Lvk", "Lichtstrom", 0), info->dReadFloat("Lampe", "Gesamtlichtstrom", -1) *
                                                                 info->dReadFloat("Lvk", "Betriebswirkungsgrad", 0) /
                                                                 100);

  // The camera measurement: all fifteen pages, its camera saturating near the pole.
  n.vShowNode(project->child(0));
  TMeasureResultForm* m = n.pGetMeasureView();
  ASSERT_TRUE(m);
  EXPECT_EQ(fs::path(m->edMeasureFilename->sPath().toStdString()).filename(),
            std::string(qvsample::kDemoCameraMeasurement) + ".qvr");
  for (int i = 0; i < TMeasureResultForm::kPageCount; ++i) EXPECT_TRUE(m->bIsPageVisible(i)) << "page " << i;
  const auto overloads = [](TScanRawDataForm* f) {
    int n = 0;
    for (int r = 1; r < f->sgList->rowCount(); ++r)
      if (!f->sgList->sGetCell(1, r).empty()) ++n;
    return n;
  };
  EXPECT_GT(overloads(m->_pCameraScanForm), 10);
  EXPECT_EQ(overloads(m->_pPEScanForm), 0) << "the photometer stays in its range";

  // Its supplementary measurement (the part round the pole again), and on the group node the
  // container the two were merged into: it opens, with the camera measurement's data items.
  QTreeWidgetItem* group = project->child(0)->child(0);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->childCount(), 1);
  EXPECT_EQ(group->child(0)->text(0).toStdString(), qvsample::kDemoSupplementMeasurement);
  n.vShowNode(group->child(0));
  EXPECT_EQ(fs::path(m->edMeasureFilename->sPath().toStdString()).filename(),
            std::string(qvsample::kDemoSupplementMeasurement) + ".qvr");
  n.vShowNode(group);
  EXPECT_EQ(fs::path(m->edMeasureFilename->sPath().toStdString()).filename(),
            std::string(qvsample::kDemoMergedMeasurement) + ".qvr");
  EXPECT_NE(m->hGetContainer(), 0u);
  bool items = false;
  for (QTreeWidgetItemIterator it(m->_pDataContainerForm->TreeView1); *it; ++it)
    items = items || (*it)->text(0).toStdString() == qvsample::kSampleItemFolder;
  EXPECT_TRUE(items);

  // The photometer measurement: its LID file on the LID, device, burn-in, pole, spectral,
  // log and photometer-scan pages; no rays, no camera scan, no photometer LID of its own.
  n.vShowNode(project->child(1));
  EXPECT_EQ(fs::path(m->edMeasureFilename->sPath().toStdString()).filename(),
            std::string(qvsample::kDemoPhotometerMeasurement) + ".qvl");
  int shown = 0;
  for (int i = 0; i < TMeasureResultForm::kPageCount; ++i) shown += m->bIsPageVisible(i) ? 1 : 0;
  EXPECT_EQ(shown, 10);
  EXPECT_FALSE(m->bIsPageVisible(5)) << "no rays";
  EXPECT_TRUE(m->bIsPageVisible(1)) << "its LID";
  EXPECT_EQ(answers.vsRequests().size(), 0u);
}

// The project page shows the project's lamp under "Messlampe(n)" with its type, number, power
// and flux (it showed the template's placeholders "Typ%d", "Lichtstrom%d", ... with empty
// values), and the photometer measurement's light output ratio is its LID's luminaire flux over
// the lamp flux (it read 0: 999.17 lm of 1000 lm is 99.917 %).
TEST(DemoProject, TheProjectPageShowsItsLampAndTheMeasurementItsLightOutputRatio) {
  const fs::path folder = writeDemo();
  qvtest::vInEachLanguage([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 2);
    n.resize(1200, 850);
    QTreeWidgetItem* project = n.TreeView1->topLevelItem(0);
    ASSERT_TRUE(project);
    n.vShowNode(project);
    TIniFileEditForm* info = n.pGetProjectView()->pGetInfoForm()->pGetEditor();
    for (const std::string& key : info->vsGetKeys("Lampe"))
      EXPECT_EQ(key.find('%'), std::string::npos) << "a placeholder of the template is shown: " << key;
    EXPECT_EQ(info->sReadString("Lampe", "Anzahl", "?"), "1");
    EXPECT_EQ(info->sReadString("Lampe", "Typ0", "?"), "Planckscher Strahler 3000 K");
    EXPECT_EQ(info->sReadString("Lampe", "Nummer0", "?"), "LS-0001");
    EXPECT_DOUBLE_EQ(info->dReadFloat("Lampe", "Leistung0", 0), 10.2);
    EXPECT_DOUBLE_EQ(info->dReadFloat("Lampe", "Lichtstrom0", 0), 1000);
    n.show();
    QCoreApplication::processEvents();
    qvtest::vWritePicture(n, "navigator_project_lamp_" + language);

    n.vShowNode(project->child(1));
    TMeasureResultForm* m = n.pGetMeasureView();
    ASSERT_TRUE(m);
    TIniFileEditForm& general = *m->_pGeneralDataForm;
    const double lid = general.dReadFloat("Lvk", "Lichtstrom", 0);
    EXPECT_NEAR(lid, 999.17, 0.01);
    EXPECT_NEAR(general.dReadFloat("Lvk", "Betriebswirkungsgrad", 0), lid / 1000 * 100, 1e-6);
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

// Going from one measurement's LID graph to the other's, each graph is titled with the file
// it shows (the title is part of the picture a print takes), in both languages.
TEST(DemoProject, EachMeasurementsLidGraphIsTitledWithItsOwnFile) {
  const fs::path folder = writeDemo();
  const std::string camera = std::string(qvsample::kDemoCameraMeasurement) + ".qvr";
  const std::string photometer = std::string(qvsample::kDemoPhotometerMeasurement) + ".qvl";
  qvtest::vInEachLanguage([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 2);
    n.resize(1200, 850);
    n.show();
    QTreeWidgetItem* project = n.TreeView1->topLevelItem(0);
    ASSERT_TRUE(project);
    for (int child : {0, 1, 0}) {
      const std::string& file = child == 0 ? camera : photometer;
      const std::string& other = child == 0 ? photometer : camera;
      SCOPED_TRACE(file);
      n.TreeView1->setCurrentItem(project->child(child));
      TMeasureResultForm* m = n.pGetMeasureView();
      ASSERT_TRUE(m);
      m->PageControl1->setCurrentIndex(m->PageControl1->indexOf(m->pGetPage(1)));
      QCoreApplication::processEvents();
      const std::string title = m->_pLvkGraphForm->sGetDrawnTitle();
      EXPECT_NE(title.find(file), std::string::npos) << title;
      EXPECT_EQ(title.find(other), std::string::npos) << title;
      if (child == 0) {  // the camera measurement has a photometer LID of its own
        const std::string photo = m->_pPhotoLvkGraphForm->sGetDrawnTitle();
        EXPECT_NE(photo.find(file), std::string::npos) << photo;
      }
      if (child == 1) qvtest::vWritePicture(n, "navigator_lid_graph_photometer_" + language);
    }
  });
}

// Damaged copies of the demo's project file beside the demo (cut at 1500 bytes, a garbled
// section name, empty, a count beyond 32 bits) and project folders whose "project.prj" is a
// folder, a FIFO or a link that leads round, or whose name holds a ".": each is listed as
// damaged with its file and why, the demo as it is, in the order of the names, and no message
// interrupts. The first damaged project in the folder's order ended the list without a word,
// the demo among the lost; a project read whole showed made-up measurements; the odd folders
// were listed neither as projects nor as damaged. In both languages.
TEST(DemoProject, DamagedCopiesAreListedAsDamagedBesideTheDemo) {
  const fs::path folder = writeDemo();
  const fs::path projects = folder / qvsample::kDemoProjectFolder;
  const std::string prj = qvtest::fileBytes((projects / qvsample::kDemoProjectName / "project.prj").string());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = prj;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const struct {
    const char* name;
    std::string text;
    const char* de;  // the reason (after the file's name)
    const char* en;
  } copies[] = {
      {"Kopie abgeschnitten", prj.substr(0, 1500),
       "Sektion 'MeasureProject/MeasureList', Schlüssel 'Count' nennt 2 Einträge, aber die Sektion "
       "'MeasureProject/MeasureList/Measure1' fehlt",
       "section 'MeasureProject/MeasureList', key 'Count' names 2 entries, but section "
       "'MeasureProject/MeasureList/Measure1' is missing"},
      {"Kopie Messxre", replaced("/Measure0]", "/Measxre0]"),
       "Sektion 'MeasureProject/MeasureList', Schlüssel 'Count' nennt 2 Einträge, aber die Sektion "
       "'MeasureProject/MeasureList/Measure0' fehlt",
       "section 'MeasureProject/MeasureList', key 'Count' names 2 entries, but section "
       "'MeasureProject/MeasureList/Measure0' is missing"},
      {"Kopie leer", "", "in Sektion 'MeasureProject/MeasureList' fehlt der Schlüssel 'Count'",
       "section 'MeasureProject/MeasureList' lacks the key 'Count'"},
      {"Kopie Count", replaced("Count=2", "Count=99999999999"),
       "Anzahl 99999999999 in Sektion 'MeasureProject/MeasureList', Schlüssel 'Count' ist zu groß",
       "Count 99999999999 in section 'MeasureProject/MeasureList', key 'Count' is too large"},
  };
  for (const auto& c : copies) {
    fs::create_directories(projects / c.name);
    std::ofstream(projects / c.name / "project.prj", std::ios::binary) << c.text;
  }
  const struct {
    const char* name;
    std::function<void(const fs::path& prj)> make;
    const char* de;
    const char* en;
  } odd[] = {
      {"Kopie Ordner", [](const fs::path& f) { fs::create_directories(f); }, "ist keine reguläre Datei (Ordner)",
       "is not a regular file (folder)"},
      {"Kopie FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
       "ist keine reguläre Datei (FIFO)", "is not a regular file (FIFO)"},
      {"Kopie Schleife", [](const fs::path& f) { fs::create_symlink("project.prj", f); }, "kann nicht geöffnet werden",
       "Cannot open file"},
      {"Kopie.alt", [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << prj; }, "enthält einen Punkt",
       "holds a '.'"},
  };
  for (const auto& c : odd) {
    fs::create_directories(projects / c.name);
    c.make(projects / c.name / "project.prj");
  }
  qvtest::vInEachLanguage([&](const std::string& language) {
    const bool en = language == "en";
    vcl::TScriptedAnswers answers;  // no message on the way
    TMeasureProjectNavigator n(nullptr, 2);
    n.resize(1100, 700);
    n.show();
    QCoreApplication::processEvents();
    const char* mark = en ? " (damaged)" : " (beschädigt)";
    const std::vector<std::string> order = {"Kopie abgeschnitten", "Kopie Count",    "Kopie FIFO",
                                            "Kopie leer",          "Kopie Messxre",  "Kopie Ordner",
                                            "Kopie Schleife",      "Kopie.alt",      qvsample::kDemoProjectName};
    ASSERT_EQ(n.TreeView1->topLevelItemCount(), int(order.size()));
    for (int i = 0; i < int(order.size()); ++i) {
      QTreeWidgetItem* node = n.TreeView1->topLevelItem(i);
      const bool damaged = order[size_t(i)] != qvsample::kDemoProjectName;
      EXPECT_EQ(node->text(0).toStdString(), order[size_t(i)] + (damaged ? mark : "")) << i;
      EXPECT_EQ(node->childCount(), damaged ? 0 : 2) << order[size_t(i)];
      EXPECT_EQ(TMeasureProjectNavigator::rGetRecord(node).sName, order[size_t(i)]);
    }
    std::vector<std::tuple<const char*, const char*, const char*>> damaged;
    for (const auto& c : copies) damaged.emplace_back(c.name, c.de, c.en);
    for (const auto& c : odd) damaged.emplace_back(c.name, c.de, c.en);
    for (const auto& [name, de, enText] : damaged) {
      SCOPED_TRACE(name);
      QTreeWidgetItem* node = nullptr;
      for (int i = 0; i < n.TreeView1->topLevelItemCount(); ++i)
        if (TMeasureProjectNavigator::rGetRecord(n.TreeView1->topLevelItem(i)).sName == name)
          node = n.TreeView1->topLevelItem(i);
      ASSERT_NE(node, nullptr);
      n.TreeView1->setCurrentItem(node);  // as a click
      EXPECT_TRUE(n.lbDamaged->isVisible());
      EXPECT_FALSE(n.pGetProjectView()->isVisible());
      EXPECT_FALSE(n.pGetMeasureView()->isVisible());
      const std::string shown = n.lbDamaged->text().toStdString();
      const std::string file = (projects / name / "project.prj").string();
      EXPECT_EQ(shown.rfind(en ? "The project file is damaged; the project is not shown.\n\nFile: " + file + "\nReason: "
                               : "Die Projektdatei ist beschädigt; das Projekt wird nicht angezeigt.\n\nDatei: " + file +
                                     "\nGrund: ",
                            0),
                0u)
          << shown;
      EXPECT_NE(shown.find(en ? enText : de), std::string::npos) << shown;
      EXPECT_EQ(node->toolTip(0).toStdString(), shown);
    }
    n.TreeView1->setCurrentItem(n.TreeView1->topLevelItem(0));
    qvtest::vCheckForm(n, "measure_navigator_damaged_" + language);
    // The demo as it is: its project and its measurements.
    n.TreeView1->setCurrentItem(n.TreeView1->topLevelItem(8));
    EXPECT_FALSE(n.lbDamaged->isVisible());
    EXPECT_TRUE(n.pGetProjectView()->isVisible());
    n.TreeView1->setCurrentItem(n.TreeView1->topLevelItem(8)->child(1));
    EXPECT_EQ(fs::path(n.pGetMeasureView()->edMeasureFilename->sPath().toStdString()).filename(),
              std::string(qvsample::kDemoPhotometerMeasurement) + ".qvl");
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

// The caption of a field of an ini editor, as its row shows it.
std::string sCaption(TIniFileEditForm& editor, const char* section, const char* key) {
  QWidget* control = editor.pGetControl(section, key);
  for (QTreeWidgetItemIterator it(editor.pGetTree()); control && *it; ++it)
    if (editor.pGetTree()->itemWidget(*it, 1) == control) return (*it)->text(0).toStdString();
  return "?";
}

// The pages speak the screen's language where the system has words of its own in both: the
// project's power feed (the English page showed "Power feed: Oben"), the camera's integration
// time and the LID's steps, which the English page showed as raw German key names.
TEST(DemoProject, ThePagesShowTheSystemsOwnWordsInEachLanguage) {
  const fs::path folder = writeDemo();
  qvtest::vInEachLanguage([&](const std::string& language) {
    const bool en = language == "en";
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 2);
    QTreeWidgetItem* project = n.TreeView1->topLevelItem(0);
    ASSERT_TRUE(project);
    n.vShowNode(project);
    TIniFileEditForm& info = *n.pGetProjectView()->pGetInfoForm()->pGetEditor();
    EXPECT_EQ(sCaption(info, "Messung", "Stromzufuhr"), en ? "Power feed" : "Stromzufuhr");
    EXPECT_EQ(info.sReadString("Messung", "Stromzufuhr", "?"), en ? "Top" : "Oben");
    n.vShowNode(project->child(0));
    TIniFileEditForm& general = *n.pGetMeasureView()->_pGeneralDataForm;
    const struct {
      const char *section, *key, *de, *en;
      double value;
    } rows[] = {{"Kamera", "Integrationszeit", "Integrationszeit", "Integration time", 10},
                {"Lvk", "Dc", "C-Ebenen-Abstand", "C-plane step", 15},
                {"Lvk", "Dg", "Gamma-Schrittweite", "Gamma step", 5}};
    for (const auto& r : rows) {
      EXPECT_EQ(sCaption(general, r.section, r.key), en ? r.en : r.de) << r.key;
      EXPECT_DOUBLE_EQ(general.dReadFloat(r.section, r.key, -1), r.value) << r.key;
    }
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

}  // namespace

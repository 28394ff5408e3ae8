// The whole program: entry, main window on a freshly generated sample in expert mode,
// the sample opened and its pages and tree seen; and a start without configuration.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAction>
#include <QImage>
#include <QMenuBar>
#include <QPushButton>
#include <QPixmap>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "QVMemIniFile.h"
#include "QVRViewerMain.h"
#include "QVSpecFileLibrary.h"
#include "SampleData.h"
#include "TQVRDataContainerForm.h"
#include "TQVRViewerForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// The sample as the run command makes it, with the viewer's configuration beside it.
std::string makeDemo(const fs::path& folder) {
  const std::string cmd = std::string("'") + SAMPLE_TOOL + "' '" + folder.string() + "' > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  // The plug-ins it names lie beside the program, not beside this test program.
  QVMemIniFile ini;
  ini.vReadFromIniFile((folder / qvsample::kDemoConfigName).string());
  const int tracers = ini.iReadInteger("RayTracer", "Number", 0);
  for (int i = 0; i < tracers; ++i) {
    const std::string section = "RayTracer/RayTracer" + std::to_string(i);
    ini.vWriteString(section, "Library", (fs::path(VIEWER_BIN_DIR) / ini.sReadString(section, "Library", "")).string());
  }
  if (ini.iReadInteger("LvkFilter", "Number", 0) > 0)
    ini.vWriteString("LvkFilter/Filter0", "Library",
                     (fs::path(VIEWER_BIN_DIR) / ini.sReadString("LvkFilter/Filter0", "Library", "")).string());
  const std::string config = (folder / "qvrviewer.ini").string();
  ini.vOverwriteFile(config);
  return config;
}

TEST(QVRViewerProgram, OpensTheGeneratedSampleAndShowsItsPagesAndTree) {
  if (!fs::exists(DUMMY_TRACER)) GTEST_SKIP() << "the dummy ray tracer is not built";
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  const fs::path folder = qvtest::testDir() / "demo";
  qvtest::ScopedEnv config("QV_CONFIG_FILE", makeDemo(folder));
  qvtest::ScopedEnv german("LC_ALL", "de_DE.UTF-8");
  const std::string sample = (folder / qvsample::kSampleName).string();
  bool ran = false;
  std::string caption;
  std::set<std::string> tabs, nodes;
  QImage picture;
  char arg0[] = "QVRViewer", arg1[] = "-x";
  char* argv[] = {arg0, arg1, nullptr};
  const int result = iQVRViewerMain(2, argv, [&](TQVRViewerForm& f) {
    ran = true;
    {
      vcl::TScriptedAnswers answers;  // the open asks nothing
      f.vOpenFile(sample);
    }
    caption = f.windowTitle().toStdString();
    for (int i = 0; i < f.PageControl1->count(); ++i)
      if (f.PageControl1->isTabVisible(i)) tabs.insert(f.PageControl1->tabText(i).toStdString());
    if (f.pDataContainerForm)
      for (QTreeWidgetItemIterator it(f.pDataContainerForm->TreeView1); *it; ++it)
        nodes.insert((*it)->text(0).toStdString());
    QCoreApplication::processEvents();
    picture = f.grab().toImage();
    picture.save(QString::fromStdString(vcl::sScreenshotFile("qvrviewer_main_window.png")));
    f.close();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(caption, "QVR Viewer - sample.qvr");
  EXPECT_TRUE(tabs.count("QVL-Manipulation"));
  EXPECT_TRUE(tabs.count("Zielgeometrie"));
  EXPECT_GE(tabs.size(), 4u);
  EXPECT_TRUE(nodes.count(qvsample::kSampleItemFolder)) << nodes.size();
  for (const char* item : {"Notiz", "Farbverlauf", "Ebene", "Rohdaten"}) {
    bool found = false;
    for (const std::string& n : nodes) found = found || n.rfind(item, 0) == 0;
    EXPECT_TRUE(found) << item;
  }
  // The picture shows the window with its pages (not an empty grab).
  ASSERT_FALSE(picture.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 4)
    for (int x = 0; x < picture.width(); x += 4) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 3u);
}

// One language on one screen: every page caption and menu of the main window follows the
// language the program chose, German or English: the locale's, or the one "-e" or "-g" names
// (the options used to be ignored).
TEST(QVRViewerProgram, EveryCaptionFollowsTheChosenLanguage) {
  if (!fs::exists(DUMMY_TRACER)) GTEST_SKIP() << "the dummy ray tracer is not built";
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  const fs::path folder = qvtest::testDir() / "demo";
  qvtest::ScopedEnv config("QV_CONFIG_FILE", makeDemo(folder));
  const std::string sample = (folder / qvsample::kSampleName).string();
  const std::set<std::string> germanTabs{"QVL-Manipulation", "Messergebnisse", "Basisdaten", "Strahlendaten",
                                         "Zusatzdaten",      "Zielgeometrie",  "Plausibilitätsprüfung",
                                         "Doppelscan"};
  const std::set<std::string> englishTabs{"QVL manipulation", "Measurement results", "Basic data",
                                          "Ray data",         "Additional data",     "Target geometry",
                                          "Sanity check",     "Double scan"};
  struct Case {
    const char* locale;
    std::vector<std::string> options;
    bool english;
  } cases[] = {
      {"de_DE.UTF-8", {}, false},
      {"en_US.UTF-8", {}, true},
      {"en_US.UTF-8", {"-g"}, false},
      {"de_DE.UTF-8", {"-e"}, true},
      {"de_DE.UTF-8", {"-g", "-e"}, true},
      {"en_US.UTF-8", {"-e", "-g"}, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"QVRViewer", "-x"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string name = std::string(c.locale, 2);
    for (const std::string& o : c.options) name += o;
    SCOPED_TRACE(name);
    qvtest::ScopedEnv language("LC_ALL", c.locale);
    std::set<std::string> tabs, menus;
    std::string cancel;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(iQVRViewerMain(int(args.size()), argv.data(), [&](TQVRViewerForm& f) {
                {
                  vcl::TScriptedAnswers answers;
                  f.vOpenFile(sample);
                }
                for (int i = 0; i < f.PageControl1->count(); ++i)
                  if (f.PageControl1->isTabVisible(i)) tabs.insert(f.PageControl1->tabText(i).toStdString());
                for (QAction* a : f.menuBar()->actions()) menus.insert(a->text().toStdString());
                cancel = f.btQvrCancelAction->text().toStdString();
                if (c.options.empty())
                  f.grab().save(QString::fromStdString(
                      vcl::sScreenshotFile(std::string("qvrviewer_language_") + std::string(c.locale, 2) + ".png")));
                f.close();
              }),
              0);
    EXPECT_EQ(tabs, c.english ? englishTabs : germanTabs);
    const std::set<std::string> englishMenus{"File", "Ray generator"}, germanMenus{"Datei", "Strahlengenerator"};
    EXPECT_EQ(menus, c.english ? englishMenus : germanMenus);
    EXPECT_EQ(cancel, c.english ? "Cancel" : "Abbrechen");
  }
}

TEST(QVRViewerProgram, TheDefaultFilesBesideTheProgramAreACompleteConfiguration) {
  // The files the build puts beside the program, copied so the run writes nothing there.
  const fs::path folder = qvtest::testDir() / "bin";
  fs::create_directories(folder);
  for (const char* name : {"qvrviewer.ini", "RayGenerator.ini", "Template.ini", "QVREditTemplate.ini"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::is_regular_file(fs::path(VIEWER_BIN_DIR) / name));
    fs::copy_file(fs::path(VIEWER_BIN_DIR) / name, folder / name);
  }
  if (!fs::exists(fs::path(VIEWER_BIN_DIR) / "libQVRayTracerDummy.so")) GTEST_SKIP() << "no dummy ray tracer";
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  // The tracer is named by its file name, which the program finds in its own folder; this
  // test program lies elsewhere, so the copy names that folder.
  QVMemIniFile ini;
  ini.vReadFromIniFile((folder / "qvrviewer.ini").string());
  const std::string library = ini.sReadString("RayTracer/RayTracer0", "Library", "");
  EXPECT_EQ(library, "libQVRayTracerDummy.so");
  ini.vWriteString("RayTracer/RayTracer0", "Library", (fs::path(VIEWER_BIN_DIR) / library).string());
  ini.vOverwriteFile((folder / "qvrviewer.ini").string());
  qvtest::ScopedEnv config("QV_CONFIG_FILE", (folder / "qvrviewer.ini").string());
  const std::string sample = (folder / "s.qvr").string();
  qvsample::TSampleOptions small;
  small.dDeltaTheta = 30;
  small.dDeltaPhi = 90;
  small.dRaysPerLumen = 5;
  qvsample::writeSampleContainer(sample, small);
  bool ran = false;
  std::string caption;
  char arg0[] = "QVRViewer";
  char* argv[] = {arg0, nullptr};
  vcl::TScriptedAnswers answers;  // start-up and open ask nothing
  EXPECT_EQ(iQVRViewerMain(1, argv, [&](TQVRViewerForm& f) {
              ran = true;
              f.vOpenFile(sample);
              caption = f.windowTitle().toStdString();
              f.close();
            }),
            0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(caption, "QVR Viewer - s.qvr");
}

// The message speaks the language of the command line (it was English on German screens).
TEST(QVRViewerProgram, WithoutItsConfigurationTheProgramEndsAfterTheMessage) {
  const std::string missing = (qvtest::testDir() / "none" / "qvrviewer.ini").string();
  qvtest::ScopedEnv config("QV_CONFIG_FILE", missing);
  struct Case {
    const char* option;
    std::string message;
  } cases[] = {{"-e", "Configuration file '" + missing + "' dont exist!"},
               {"-g", "Die Konfigurationsdatei '" + missing + "' existiert nicht!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    vcl::TScriptedAnswers answers;
    answers.expectMessage(c.message);
    bool ran = false;
    char arg0[] = "QVRViewer";
    std::string option = c.option;
    char* argv[] = {arg0, option.data(), nullptr};
    EXPECT_EQ(iQVRViewerMain(2, argv, [&](TQVRViewerForm& f) {
                ran = true;
                f.close();
              }),
              0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

}  // namespace

// "Anzeige von Messprojektergebnissen..." opens the project navigator on the configured
// project base directory.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "AccessLevel.h"
#include "MainFixture.h"
#include "TLanguage.h"
#include "TMeasureProjectNavigator.h"
#include "TMeasureProjectResultForm.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace {

// The configuration written here and the menu item meet only through the demo file: Directory
// names the parent folder, and the navigator has to find the project beneath it on its own.
TEST(NavigatorMenu, OpensTheNavigatorOnTheProjects) {
  raysmithtest::vEnsureApplication();
  TLanguage::setDeutsch();
  const std::filesystem::path base = qvtest::testDir() / "projects";
  std::filesystem::create_directories(base / "Leuchte 1");
  // Both tree texts checked later start here: the folder name becomes the top-level entry and
  // Filename=M_x its child. The temporary stream closes at the end of the statement, so the file
  // is complete before the form reads it.
  std::ofstream(base / "Leuchte 1" / "project.prj", std::ios::binary)
      << "[MeasureProject/MeasureList]\r\nCount=1\r\n[MeasureProject/MeasureList/Measure0]\r\nFilename=M_x\r\n";
  const raysmithtest::TDemo demo = raysmithtest::makeDemo("[ProjectEditor]\r\nAvailable=1\r\nDirectory=" +
                                                          base.string() + "\r\nTemplateFile=info.ini\r\n");
  // The project information template: the keys the project defaults fill.
  std::ofstream(demo.folder + "info.ini", std::ios::binary)
      << "[Sektion]\nAllgemein=\nAnwendung=\nMessung=\n"
         "[Allgemein]\nDatum=date\nUhrzeit=time\nBearbeiter=text\nMesslabor=text\nMesssystem=text\n"
         "[Anwendung]\nBetriebssystem=\nSoftwareversion=\nFramegrabbertyp=\nKameratyp=\nPhotometertyp=\n"
         "Erstellungszeitpunkt=\nKalibrierverzeichnis=\n[Messung]\nKonfiguration=\nStromzufuhr=\n";
  auto f = std::make_unique<TRudariridMainform>(nullptr);
  f->vParseCommandLine({"-g", "-x"});
  f->vTranslate();
  f->vUpdateMenuState();
  ASSERT_TRUE(f->miMeasureProjectNavigator->isVisible());
  ASSERT_TRUE(f->miMeasureProjectNavigator->isEnabled());
  vcl::TScriptedAnswers answers;
  // Queued before the trigger, because the modal window runs inside trigger() and this handler is
  // called from there.
  answers.expectModal<TMeasureProjectNavigator>([&](TMeasureProjectNavigator& n) {
    EXPECT_EQ(n.windowTitle().toStdString(), "Messprojekt-Navigator");
    // Stops the handler on an empty tree, where topLevelItem(0) would return null and the next
    // lines would dereference it.
    ASSERT_EQ(n.TreeView1->topLevelItemCount(), 1);
    EXPECT_EQ(n.TreeView1->topLevelItem(0)->text(0).toStdString(), "Leuchte 1");
    EXPECT_EQ(n.TreeView1->topLevelItem(0)->child(0)->text(0).toStdString(), "M_x");
    EXPECT_EQ(n.pGetProjectView()->edProjectFilename->sPath().toStdString(),
              (base / "Leuchte 1" / "project.prj").string());
    n.Beenden1->trigger();
  });
  f->miMeasureProjectNavigator->trigger();
  // The access level is set through a free function and not on the form, so it is put back to 0
  // for tests that run later in the same process.
  raysmith::vSetAccessLevel(0);
}

}  // namespace

// The project page: the information editor built from the information template and the
// project's user template, the lamp button and the LID-flux field with the efficiency.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "NavigatorFixture.h"
#include "QvTestSupport.h"
#include "TDoubleEdit.h"
#include "TIniFileEditForm.h"
#include "TLampSetParamForm.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectResultForm.h"
#include "TScriptedAnswers.h"
#include "TWrapEdit.h"
#include "VclAnswers.h"

namespace {

using navtest::NavigatorTest;
namespace fs = std::filesystem;

class ProjectPage : public NavigatorTest {
 protected:
  // A project with the given "Common" sections; shown on a fresh page.
  TMeasureProjectInfoParamForm& show(const std::string& common) {
    project("P", {}, common);
    TMeasureProjectName n;
    n.vSetName("P");
    page = std::make_unique<TMeasureProjectResultForm>(nullptr);
    page->vShowProject(n);
    return *page->pGetInfoForm();
  }
  // Types a new LID flux into the editor's field and leaves it.
  static void editFlux(TMeasureProjectInfoParamForm& f, const char* text) {
    QWidget* field = f.pGetEditor()->pGetControl("Lvk", "Lichtstrom");
    ASSERT_NE(field, nullptr);
    if (auto* wrap = qobject_cast<TWrapEdit*>(field)) {  // the template may make it a text field
      wrap->setText(text);
      emit wrap->editingFinished();
      return;
    }
    auto* edit = qobject_cast<QLineEdit*>(field);
    if (!edit) edit = field->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    emit edit->editingFinished();
  }
  static double efficiency(TMeasureProjectInfoParamForm& f) {
    return f.pGetEditor()->dReadFloat("Lvk", "Betriebswirkungsgrad", -1);
  }
  std::unique_ptr<TMeasureProjectResultForm> page;
};

TEST_F(ProjectPage, ShowsTheInformationWithTheProjectsUserTemplate) {
  vcl::TScriptedAnswers answers;
  TMeasureProjectInfoParamForm& f =
      show("[MeasureProject/Common/UserTemplate/Kunde]\nName=text;caption(Kunde|Customer)\n"
           "[MeasureProject/Common/Kunde]\nName=ACME\n");
  EXPECT_EQ(page->edProjectFilename->sPath().toStdString(), (base / "P" / "project.prj").string());
  EXPECT_EQ(page->PageControl1->tabText(0).toStdString(), "Allgemeine Angaben");
  EXPECT_EQ(f.pGetEditor()->sReadString("Allgemein", "Messlabor", "?"), "Lab P");
  EXPECT_TRUE(f.pGetEditor()->bEntryExists("Kunde", "Name"));
  // Without user-template sections the template file alone builds the editor.
  TMeasureProjectInfoParamForm& g = show("");
  EXPECT_FALSE(g.pGetEditor()->bEntryExists("Kunde", "Name"));
  EXPECT_TRUE(g.pGetEditor()->bEntryExists("Lampe", "Bearbeiten"));
  qvtest::expectError([] { TMeasureProjectInfoParamForm::pGetUserTemplate(nullptr, "MeasureProject", "Common"); },
                      0x5100000, "Pointer to measure project filename is zero");
  qvtest::expectError([] { TMeasureProjectInfoParamForm::pGetUserTemplate("/no/such.prj", nullptr, nullptr); },
                      0x5100000, "Die Messprojektdatei '/no/such.prj' existiert nicht");
}

TEST_F(ProjectPage, EfficiencyRule) {
  const struct {
    double lamp, lid;
    bool found;
    double expected;
  } cases[] = {{0, 500, false, 100},      {0.001, 500, true, 100}, {400, 500, false, 100},
               {1000, 720, true, 72},     {500, 720, true, 144},   {1000, 400, false, 40}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(TMeasureProjectInfoParamForm::dEfficiency(c.lamp, c.lid, c.found), c.expected)
        << c.lamp << " " << c.lid;
}

TEST_F(ProjectPage, EditedLidFluxRecomputesTheEfficiency) {
  vcl::TScriptedAnswers answers;
  // No lamps: the LID flux F stands for the lamp flux; G / F x 100, at most 100.
  TMeasureProjectInfoParamForm& f = show("[MeasureProject/Common/Lvk]\nLichtstrom=1000\nBetriebswirkungsgrad=1\n");
  editFlux(f, "800");
  EXPECT_DOUBLE_EQ(efficiency(f), 80);
  EXPECT_DOUBLE_EQ(f.rGetInfoParam().pGetIniFile()->dReadFloat("Lvk", "Lichtstrom", 0), 800);
  editFlux(f, "1600");
  EXPECT_DOUBLE_EQ(efficiency(f), 100);
  // Leaving the field without a change writes nothing.
  f.pGetEditor()->vWriteFloat("Lvk", "Betriebswirkungsgrad", 7);
  f.pGetEditor()->vSetChange(false);
  editFlux(f, "1600");
  EXPECT_DOUBLE_EQ(efficiency(f), 7);
  // A lamp flux known: also above 100.
  TMeasureProjectInfoParamForm& g = show(
      "[MeasureProject/Common/Lvk]\nLichtstrom=700\n[MeasureProject/Common/LampSet]\nCount=1\n"
      "[MeasureProject/Common/LampSet/Lamp0]\nType=T5\nLuminousFlux=500\n");
  editFlux(g, "600");
  EXPECT_DOUBLE_EQ(efficiency(g), 120);
  // Nothing goes back to the project file.
  EXPECT_EQ(read(base / "P" / "project.prj").find("600"), std::string::npos);
}

TEST_F(ProjectPage, LampButtonTakesTheDialogsLamps) {
  vcl::TScriptedAnswers answers;
  TMeasureProjectInfoParamForm& f = show("[MeasureProject/Common/Lvk]\nLichtstrom=900\n");
  // Ok without a change leaves the editor alone.
  const std::string count = f.pGetEditor()->sReadString("Lampe", "Anzahl", "?");
  f.pGetEditor()->vWriteFloat("Lvk", "Betriebswirkungsgrad", 7);
  answers.expectModal<TLampSetParamForm>([](TLampSetParamForm& d) { d.Button1->click(); });
  f.btLampen(nullptr);
  EXPECT_EQ(f.pGetEditor()->sReadString("Lampe", "Anzahl", "?"), count);
  EXPECT_DOUBLE_EQ(efficiency(f), 7);
  // Two lamps of 600 and 400.5 lm.
  answers.expectModal<TLampSetParamForm>([](TLampSetParamForm& d) {
    d.deCount->SetValue(2);
    d.deCountChange();
    d.pGetPage(0)->deLuminousFlux->SetValue(600);
    d.pGetPage(0)->CommitCallback();
    d.pGetPage(1)->deLuminousFlux->SetValue(400.5);
    d.pGetPage(1)->CommitCallback();
    d.Button1->click();
  });
  f.btLampen(nullptr);
  EXPECT_EQ(f.pGetEditor()->iReadInteger("Lampe", "Anzahl", -1), 2);
  EXPECT_EQ(f.pGetEditor()->sReadString("Lampe", "Gesamtlichtstrom", ""), "1000.5");
  EXPECT_NEAR(efficiency(f), 900 / 1000.5 * 100, 1e-9);
  EXPECT_EQ(f.rGetInfoParam().rGetLampSetParam().iGetCount(), 2);
  // The page shows the lamps themselves.
  EXPECT_DOUBLE_EQ(f.pGetEditor()->dReadFloat("Lampe", "Lichtstrom0", 0), 600);
  EXPECT_DOUBLE_EQ(f.pGetEditor()->dReadFloat("Lampe", "Lichtstrom1", 0), 400.5);
  // Cancel changes nothing.
  answers.expectModal<TLampSetParamForm>([](TLampSetParamForm& d) { d.btCancel->click(); });
  f.btLampen(nullptr);
  EXPECT_EQ(f.pGetEditor()->iReadInteger("Lampe", "Anzahl", -1), 2);
  // One lamp left: the second lamp's fields go.
  answers.expectModal<TLampSetParamForm>([](TLampSetParamForm& d) {
    d.deCount->SetValue(1);
    d.deCountChange();
    d.Button1->click();
  });
  f.btLampen(nullptr);
  EXPECT_DOUBLE_EQ(f.pGetEditor()->dReadFloat("Lampe", "Lichtstrom0", 0), 600);
  EXPECT_FALSE(f.pGetEditor()->bEntryExists("Lampe", "Lichtstrom1"));
  EXPECT_FALSE(f.pGetEditor()->bEntryExists("Lampe", "Typ1"));
}

}  // namespace

// Values and their units on the result window: the maximum a save writes beside a LID's table
// and the general page shows, and the units of the four LID pages with their box "Normierung
// cd / klm". Expected numbers are worked out from the file's text (its table, fluxes and lamps),
// never from what our readers make of it.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <fstream>

#include "LidTableText.h"
#include "QVMemIniFile.h"
#include "ResultFixture.h"
#include "ResultRules.h"
#include "TDoubleEdit.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TIniFileEditForm.h"
#include "TLanguage.h"
#include "TLichtstaerkeGrafikForm.h"
#include "TLichtstaerkeTabelleForm2.h"
#include "TLvkData.h"
#include "TScriptedAnswers.h"
#include "TSkalierungDiagramm.h"
#include "TestEnvironment.h"
#include "TextCodec.h"
#include "qvutils_ini.h"

using gyratest::ResultTest;

namespace {

// A LID section set on a 30° grid (12 x 7) written by the LID model: every value distinct, the
// largest at (c, g), the second largest at (c2, g2).
std::string lidSections(const char* section, double flux, int c, int g, double max, int c2, int g2, double second) {
  Gyra::TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 30, 0, 180, 30);
  for (int i = 0; i < lvk.iGetMc(); ++i)
    for (int j = 0; j < lvk.iGetNg(); ++j) lvk.vSetLichtstaerke(i, j, 100 + 0.5 * i + 3 * j);
  lvk.vSetLichtstaerke(c, g, max);
  lvk.vSetLichtstaerke(c2, g2, second);
  lvk._vCalcIMaxPosition();
  lvk.vSetLichtstrom(flux);
  QVMemIniFile ini;
  lvk.vWriteIni(&ini, section, true);
  return ini.sGetFileText();
}

// A t3-like result: lamps of 1200 + 500 lm, a LID of 1000 lm whose maximum 318.31 lies at C 90°,
// gamma 30°, and whose keys of the maximum name its second value (236.02 at C 60°, gamma 60°)
// as a hand-made file did; a photometer LID of its own flux (999.17 lm, maximum 320.1).
std::string t3Text() {
  QVMemIniFile ini;
  ini.vReadFromString("[Allgemein]\nKunde=T3\nDatum=46000\nUhrzeit=0.5\n"
                      "[Lampe]\nAnzahl=2\nTyp0=HIT\nLichtstrom0=1200\nTyp1=LED\nLichtstrom1=500\n"
                      "[Photometer]\nRadius=3\n" +
                      lidSections("Lvk", 1000, 3, 1, 318.31, 2, 2, 236.02) +
                      lidSections("PhotoLvk", 999.17, 5, 2, 320.1, 1, 1, 300));
  ini.vWriteString("Lvk", "Lichtstaerkemaximum", "236.02");
  ini.vWriteString("Lvk", "MaxPosPhi", "60");
  ini.vWriteString("Lvk", "MaxPosTheta", "120");
  ini.vWriteString("Lvk", "MaxPosGamma", "60");
  return ini.sGetFileText();
}

class LidUnitsTest : public ResultTest {
 protected:
  std::string writeT3Qvl(const std::string& name) const {
    std::ofstream(path(name), std::ios::binary) << t3Text();
    return path(name);
  }
  // The fixture's container with the t3 result as its header's result sections.
  std::string writeT3Qvr(const std::string& name) const {
    const std::string file = writeContainer(name);
    QVMemIniFile header;
    {
      Gyra::TImageRayFileRead r;
      r.vOpen(file.c_str(), true, true);
      header = r.rGetHeader();
    }
    QVMemIniFile t3;
    t3.vReadFromString(t3Text());
    for (const QVMemIniFile::TSection& s : t3.rGetSections()) {
      if (header.bSectionExists(s.name)) header.vDeleteSection(s.name);
      for (const auto& e : s.entries) header.vWriteString(s.name, e.key, e.value);
    }
    for (const char* gone : {"Lvk/C", "Lvk/G", "Lvk/Data"})
      if (!t3.bSectionExists(gone)) header.vDeleteSection(gone);
    editContainerHeader(file, [&](void* ini) {
      EXPECT_EQ(ulIniFile_ReadFileFromStringA(ini, header.sGetFileText().c_str()), 0u);
    });
    return file;
  }
  // The text of a saved result: a LID file's own, a container's header.
  static std::string resultText(const std::string& file) {
    if (!gyra::bIsRayFile(file)) return gyratest::readBytes(file);
    Gyra::TImageRayFileRead r;
    r.vOpen(file.c_str(), true, true);
    return r.rGetHeader().sGetFileText();
  }
  static void saveAs(TGyraResultForm& f, const std::string& target) {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target);
    QTest::mouseClick(f.btSpeichern, Qt::LeftButton);
  }
  // Types the LID flux into the general page as a user does and ends it with Return.
  static void typeFlux(TGyraResultForm& f, const char* flux) {
    auto* field = qobject_cast<TDoubleEdit*>(f.pGetIniFileEditForm()->pGetControl("Lvk", "Lichtstrom"));
    ASSERT_NE(field, nullptr);
    f.show();
    field->setFocus();
    field->lineEdit()->selectAll();
    QTest::keyClicks(field, flux);
    QTest::keyClick(field, Qt::Key_Return);
  }
  // The general page's maximum: its value and the unit the page writes beside it.
  static std::pair<std::string, std::string> shownMaximum(TGyraResultForm& f) {
    TIniFileEditForm& e = *f.pGetIniFileEditForm();
    const auto rows = e.pGetTree()->findItems(TLanguage::TLanguageString("Lichtstärkemaximum", "Maximum intensity"),
                                              Qt::MatchExactly | Qt::MatchRecursive);
    return {e.sReadString("Lvk", "Lichtstaerkemaximum", "?"),
            rows.size() == 1 ? rows.first()->text(2).toStdString() : std::string("?")};
  }
};

// The keys of a LID's maximum as the text states them agree with its table and its flux.
void expectMaximumOfTable(const std::string& text, const std::string& section, double flux) {
  SCOPED_TRACE(section);
  EXPECT_EQ(std::stod(qvtest::sIniValue(text, section, "Lichtstrom")), flux);
  const qvtest::TLidTableMaximum due = qvtest::lidTableMaximum(text, section);
  ASSERT_TRUE(due.bFound);
  EXPECT_NEAR(std::stod(qvtest::sIniValue(text, section, "Lichtstaerkemaximum")), due.dAbsolute, 1e-9 * due.dAbsolute);
  EXPECT_EQ(std::stod(qvtest::sIniValue(text, section, "MaxPosPhi")), due.dPhi);
  EXPECT_EQ(std::stod(qvtest::sIniValue(text, section, "MaxPosGamma")), due.dGamma);
  EXPECT_EQ(std::stod(qvtest::sIniValue(text, section, "MaxPosTheta")), 180 - due.dGamma);
}

// A flux edit 1000 -> 2000 saved into a container and into a LID file: each LID section states
// its table's maximum at the flux written beside it, at the table's own position (the file
// named a stale one), and the general page shows it in cd, the unit it is written in. The
// container kept "Lichtstaerkemaximum=318.31" while its table peaked at 636.62 cd.
TEST_F(LidUnitsTest, AFluxEditSavedStatesTheTablesMaximumInAContainerAndALidFile) {
  for (const char* kind : {".qvr", ".qvl"}) {
    SCOPED_TRACE(kind);
    const bool ray = std::string(kind) == ".qvr";
    const std::string source = ray ? writeT3Qvr("t3.qvr") : writeT3Qvl("t3.qvl");
    auto f = makeForm(50, 3, false, 2);
    ASSERT_TRUE(f->bLoadFile(source));
    // On opening, the page shows the table's maximum, not the stale key.
    EXPECT_EQ(shownMaximum(*f).second, "cd");
    EXPECT_NEAR(std::stod(shownMaximum(*f).first), 318.31, 1e-9);
    typeFlux(*f, "2000");
    EXPECT_NEAR(std::stod(shownMaximum(*f).first), 636.62, 1e-9);
    const std::string target = path(std::string("flux") + kind);
    saveAs(*f, target);
    const std::string text = resultText(target);
    expectMaximumOfTable(text, "Lvk", 2000);
    EXPECT_NEAR(std::stod(qvtest::sIniValue(text, "Lvk", "Lichtstaerkemaximum")), 636.62, 1e-9);
    // The photometer LID took the edited flux, as its pages showed.
    expectMaximumOfTable(text, "PhotoLvk", 2000);
    // The values stay.
    for (const std::string section : {"Lvk/Data", "PhotoLvk/Data"})
      for (const char* row : {"3", "5"})
        EXPECT_EQ(qv::trim(qvtest::sIniValue(text, section, row)), qv::trim(qvtest::sIniValue(resultText(source), section, row)))
            << section << " " << row;
    // Reopened, the page shows what the file says.
    auto again = makeForm(50, 3, false, 2);
    ASSERT_TRUE(again->bLoadFile(target));
    EXPECT_EQ(shownMaximum(*again), (std::pair<std::string, std::string>{
                                        qvtest::sIniValue(text, "Lvk", "Lichtstaerkemaximum"), "cd"}));
  }
}

// A LID without values shows no maximum on the general page, and its file keeps none.
TEST_F(LidUnitsTest, ALidWithoutValuesShowsNoMaximum) {
  std::ofstream(path("bare.qvl"), std::ios::binary)
      << "[Lampe]\r\nAnzahl=1\r\nLichtstrom0=1000\r\n[Lvk]\r\nLichtstrom=1000\r\nMc=2\r\nDc=180\r\nNg=3\r\nDg=90\r\n"
         "Lichtstaerkemaximum=318.31\r\nMaxPosPhi=0\r\nMaxPosTheta=180\r\nMaxPosGamma=0\r\n";
  auto f = makeForm(50, 3, false, 2);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("enthält keine Lvk-Daten");
    f->bLoadFile(path("bare.qvl"));
  }
  EXPECT_EQ(shownMaximum(*f).first, "");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path("saved.qvl"));
    answers.expectMessage("enthält keine Lvk-Daten");  // the saved file read again
    QTest::mouseClick(f->btSpeichern, Qt::LeftButton);
  }
  EXPECT_EQ(shownMaximum(*f).first, "");
  const std::string text = gyratest::readBytes(path("saved.qvl"));
  for (const char* key : {"Lichtstaerkemaximum", "MaxPosPhi", "MaxPosTheta", "MaxPosGamma"})
    EXPECT_EQ(text.find(key), std::string::npos) << key;
  EXPECT_EQ(qvtest::sIniValue(text, "Lvk", "Mc"), "2");
}

// The four LID pages in a window opened fresh on either state of "Normierung cd / klm" (as the
// configuration keeps it), at the extended level that shows the photometer pages: every page
// shows the unit its box shows, with the value in that unit, whether its tab showed or not. The
// main LID's values are per 1000 lm of its 1000 lm, the photometer LID's of its own 999.17 lm;
// cd/klm is per 1000 lm of the lamps (1700 lm). Then the box is clicked, on another page each
// time, and every page follows.
TEST_F(LidUnitsTest, EveryLidPageShowsTheUnitOfItsBox) {
  const std::string file = writeT3Qvl("t3.qvl");
  struct TPage {
    const char* name;
    double max;   // the table's largest value
    double flux;  // the flux its values are per 1000 lm of
    int c, g;     // where it lies
  };
  const TPage main{"Lvk", 318.31, 1000, 3, 1}, photo{"PhotoLvk", 320.1, 999.17, 5, 2};
  const double lamps = 1700;
  // The graph's line and the table's cell as due in the box's unit.
  auto dueLine = [&](const TPage& p, bool cdKLm) {
    const double cd = p.max * p.flux / 1000;
    return "Maximum: " + TSkalierungDiagramm::formatNumber(cdKLm ? cd * 1000 / lamps : cd, 4, false) +
           (cdKLm ? " cd/klm" : " cd");
  };
  auto dueCell = [&](const TPage& p, bool cdKLm) {
    const double cd = p.max * p.flux / 1000;
    return TFormatNumber(6, false).screen(cdKLm ? cd * 1000 / lamps : cd);
  };
  auto check = [&](TGyraResultForm& w, bool cdKLm, const std::string& when) {
    SCOPED_TRACE(when + (cdKLm ? ": cd/klm" : ": cd"));
    EXPECT_EQ(w.cbNormCdKLm->isChecked(), cdKLm);
    const struct {
      QWidget* tab;
      TLichtstaerkeGrafikForm* graph;
      TLichtstaerkeTabelleForm2* table;
      const TPage& page;
    } pages[] = {{w.tsGrafik, w.pGetLvkGrafik(), nullptr, main},
                 {w.tsTabelle, nullptr, w.pGetLvkTabelle(), main},
                 {w.tsPhotoLvkGrafik, w.pGetPhotoLvkGrafik(), nullptr, photo},
                 {w.tsPhotoLvkTabelle, nullptr, w.pGetPhotoLvkTabelle(), photo}};
    for (const auto& p : pages) {
      w.PageControl1->setCurrentWidget(p.tab);
      QApplication::processEvents();
      EXPECT_EQ(w.cbNormCdKLm->isChecked(), cdKLm);
      if (p.graph) {
        p.graph->FormPaint();
        EXPECT_EQ(p.graph->sGetDrawnMaximum(), dueLine(p.page, cdKLm)) << p.page.name;
      } else {
        EXPECT_EQ(p.table->StringGrid1->sGetCell(p.page.c + 1, p.page.g + 1), dueCell(p.page, cdKLm)) << p.page.name;
      }
    }
  };
  for (const bool start : {false, true}) {
    getGyraGlobalConfig().CommonWriteBool("GyraResultForm", "NormCdKLm", start);
    auto f = makeForm(50, 3, true, 2);
    ASSERT_TRUE(f->bLoadFile(file));
    f->resize(1000, 800);
    f->show();
    check(*f, start, "fresh");
    // Clicked on the photometer graph, on the LID table, on the photometer table.
    bool on = start;
    for (QWidget* where : {f->tsPhotoLvkGrafik, f->tsTabelle, f->tsPhotoLvkTabelle}) {
      f->PageControl1->setCurrentWidget(where);
      QTest::mouseClick(f->cbNormCdKLm, Qt::LeftButton);
      on = !on;
      check(*f, on, "clicked");
    }
  }
  // Clicks before a file with a photometer LID was loaded count too.
  getGyraGlobalConfig().CommonWriteBool("GyraResultForm", "NormCdKLm", false);
  auto f = makeForm(50, 3, true, 2);
  ASSERT_TRUE(f->bLoadFile(writeQvl("plain.qvl")));
  f->show();
  f->PageControl1->setCurrentWidget(f->tsGrafik);
  QTest::mouseClick(f->cbNormCdKLm, Qt::LeftButton);
  QTest::mouseClick(f->cbNormCdKLm, Qt::LeftButton);
  QTest::mouseClick(f->cbNormCdKLm, Qt::LeftButton);
  ASSERT_TRUE(f->bLoadFile(file));
  check(*f, true, "clicked before");
}

}  // namespace

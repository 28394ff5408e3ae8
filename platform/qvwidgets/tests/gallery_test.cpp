// Renders each widget into a PNG in the build tree's screenshots folder, for people to
// look at; the checks only make sure something was drawn.
#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <cmath>

#include "DisplayEasyGraph.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "TDoubleEdit.h"
#include "TIniFileEditForm.h"
#include "TLanguage.h"
#include "TPicShow.h"
#include "TPlane.h"
#include "TRichEditForm.h"
#include "TScriptedAnswers.h"

namespace {

void save(QWidget& w, const char* name, QSize size) {
  w.resize(size);
  w.show();
  const QImage img = w.grab().toImage();
  w.hide();
  ASSERT_FALSE(img.isNull());
  // something besides the background
  EXPECT_GT(img.convertToFormat(QImage::Format_Indexed8).colorCount(), 2) << name;
  QDir().mkpath(QVWIDGETS_SCREENSHOTS);
  const QString path = QString(QVWIDGETS_SCREENSHOTS) + "/qvwidgets_" + name + ".png";
  EXPECT_TRUE(img.save(path, "PNG")) << path.toStdString();
}

// A plane of distances from its centre, with a line drawn over it.
struct TDistanceShow {
  TDistanceShow() : plane(120, 160), show(nullptr, &plane) {
    for (int l = 0; l < 120; ++l)
      for (int c = 0; c < 160; ++c) plane[l][c] = static_cast<float>(std::hypot(l - 60, c - 80));
    plane.setNamePic("Abstand");
    show.setPalette(3);
    show.setSkalierung(1, 0, 0);
    show.pGetPictureShowForm()->vSetKoordinatensystemVisible(true);
    auto* cross = new TOPointList<int>(TOPointList<int>::kDrawLine, 2);
    cross->vSetLine(TOPoint<int>(80, 0), TOPoint<int>(80, 119));
    show.pGetPictureShowForm()->pGetDrawRegionList()->getPtrObjectList()->append(cross);
    show.vRefresh();
  }
  Rastr::TFloatPicture plane;
  TPicShow show;
};

void vFillIniEditor(TIniFileEditForm& ini) {
  using langtext::L;
  QVMemIniFile templ, data;
  templ.vReadFromString(
      "[Sektion]\nLampe=Lampe|Lamp\n[Lampe]\nTyp=text;caption(Lampentyp|Lamp type)\n"
      "Temperatur=float;unit(°C)\nAnzahl=integer\nDimmbar=bool\nBearbeiten=button;caption(Bearbeiten...|Edit...)\n"
      "Hinweis=text\nGeometrie=info\n");
  // A comment longer than the value column's share of the editor.
  data.vReadFromString(
      "[Lampe]\nTyp=HIT 70 W\nTemperatur=25.5\nAnzahl=2\nDimmbar=1\n"
      "Hinweis=Die Lichtstärken sind auf einen Gesamtlichtstrom von 1 klm normiert.\n");
  ini.vReadTemplate(templ, "Sektion");
  ini.vReadIni(data);
  // An information of several lines, as the result window shows the target geometry in the
  // screen's language.
  const std::string none = L("keine Angabe", "no indication");
  ini.vWriteString("Lampe", "Geometrie",
                   std::string(L("Zielgeometrie", "Target geometry")) + ":\r\n" + none + "\r\n" +
                       L("Zielkoordinatensystem", "Target coordinate system") + ":\r\n" + none);
}

void vFillSpectra(TSpectralTable& table) {
  table.setLambdaAxis(TAxis("Wellenlänge", "nm", 380, 5, 1));
  table.setValueAxis(TAxis("Strahlung", "W/nm", ""));
  std::vector<double> a, b;
  for (int i = 0; i < 81; ++i) {
    a.push_back(std::exp(-std::pow((i - 35) / 10.0, 2)));
    b.push_back(0.6 * std::exp(-std::pow((i - 50) / 14.0, 2)));
  }
  table.setSpectralValues(0, a);
  table.setSpectralValues(1, b);
  table.setColumnName(0, "Messung");
  table.setColumnName(1, "Referenz");
  table.vFillTableData();
}

const char* kReport = "Start Report PhotometerScan\r\nPhotometerId 0\r\nMesswerteanzahl 2\r\nEnde Report PhotometerScan\r\n";

TEST(Gallery, EveryWidgetRendersIntoScreenshots) {
  vcl::vEnsureTestApplication();
  TDoubleEdit edit;
  edit.SetStellenzahlAnzeige(5);
  edit.SetValue(1500.5);
  save(edit, "TDoubleEdit", QSize(160, 30));

  TDistanceShow distances;
  save(distances.show, "TPicShow", QSize(360, 300));

  TIniFileEditForm ini;
  vFillIniEditor(ini);
  save(ini, "TIniFileEditForm", QSize(420, 220));

  TSpectralTable table;
  vFillSpectra(table);
  TInspectorTableForm inspector;
  inspector.vSetTable(&table);
  inspector.vDisplay();
  inspector.pGetGraph()->vSetMark(true);
  save(inspector, "TInspectorTableForm_table", QSize(420, 300));
  inspector.pGetPageControl()->setCurrentIndex(1);
  save(inspector, "TInspectorTableForm_graph", QSize(420, 300));

  TRichEditForm report;
  report.vSetText(kReport);
  save(report, "TRichEditForm", QSize(420, 220));

  TFileVersionInfoForm about;
  about.vSetProgramName("Raysmith");
  about.vSetVersion("1.0.0");
  save(about, "TFileVersionInfoForm", QSize(260, 140));
  EXPECT_NE(about.sGetInfoText().find("Raysmith"), std::string::npos);
}

// The same widgets at the sizes of the pictures above, in both languages: every text fits.
TEST(Gallery, EveryTextFitsInBothLanguages) {
  vcl::vEnsureTestApplication();
  qvtest::vInEachLanguageAndFont([](const std::string& language) {
    TDistanceShow distances;
    distances.show.resize(360, 300);
    qvtest::vCheckForm(distances.show, "qvwidgets_picshow_" + language);
    TIniFileEditForm ini;
    vFillIniEditor(ini);
    ini.resize(420, 220);
    qvtest::vCheckForm(ini, "qvwidgets_inieditor_" + language);
    TSpectralTable table;
    vFillSpectra(table);
    TInspectorTableForm inspector;
    inspector.vSetTable(&table);
    inspector.vDisplay();
    inspector.resize(420, 300);
    qvtest::vCheckForm(inspector, "qvwidgets_inspector_" + language);
    TRichEditForm report;
    report.vSetText(kReport);
    report.resize(420, 220);
    qvtest::vCheckForm(report, "qvwidgets_report_" + language);
    TFileVersionInfoForm about;
    about.vSetProgramName("Raysmith");
    about.vSetVersion("1.0.0");
    qvtest::vCheckForm(about, "qvwidgets_about_" + language);
  });
}

}  // namespace

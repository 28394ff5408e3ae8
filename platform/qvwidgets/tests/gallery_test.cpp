// Renders each widget into a PNG in the build tree's screenshots folder, for people to
// look at; the checks only make sure something was drawn.
#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <cmath>

#include "DisplayEasyGraph.h"
#include "QVMemIniFile.h"
#include "TDoubleEdit.h"
#include "TIniFileEditForm.h"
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

TEST(Gallery, EveryWidgetRendersIntoScreenshots) {
  vcl::vEnsureTestApplication();
  TDoubleEdit edit;
  edit.SetStellenzahlAnzeige(5);
  edit.SetValue(1500.5);
  save(edit, "TDoubleEdit", QSize(160, 30));

  Rastr::TFloatPicture plane(120, 160);
  for (int l = 0; l < 120; ++l)
    for (int c = 0; c < 160; ++c) plane[l][c] = static_cast<float>(std::hypot(l - 60, c - 80));
  plane.setNamePic("Abstand");
  TPicShow show(nullptr, &plane);
  show.setPalette(3);
  show.setSkalierung(1, 0, 0);
  show.pGetPictureShowForm()->vSetKoordinatensystemVisible(true);
  auto* cross = new TOPointList<int>(TOPointList<int>::kDrawLine, 2);
  cross->vSetLine(TOPoint<int>(80, 0), TOPoint<int>(80, 119));
  show.pGetPictureShowForm()->pGetDrawRegionList()->getPtrObjectList()->append(cross);
  show.vRefresh();
  save(show, "TPicShow", QSize(360, 300));

  QVMemIniFile templ, data;
  templ.vReadFromString(
      "[Sektion]\nLampe=Lampe|Lamp\n[Lampe]\nTyp=text;caption(Lampentyp|Lamp type)\n"
      "Temperatur=float;unit(°C)\nAnzahl=integer\nDimmbar=bool\nBearbeiten=button;caption(Bearbeiten...|Edit...)\n");
  data.vReadFromString("[Lampe]\nTyp=HIT 70 W\nTemperatur=25.5\nAnzahl=2\nDimmbar=1\n");
  TIniFileEditForm ini;
  ini.vReadTemplate(templ, "Sektion");
  ini.vReadIni(data);
  save(ini, "TIniFileEditForm", QSize(420, 220));

  TSpectralTable table;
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
  TInspectorTableForm inspector;
  inspector.vSetTable(&table);
  inspector.vDisplay();
  inspector.pGetGraph()->vSetMark(true);
  save(inspector, "TInspectorTableForm_table", QSize(420, 300));
  inspector.pGetPageControl()->setCurrentIndex(1);
  save(inspector, "TInspectorTableForm_graph", QSize(420, 300));

  TRichEditForm report;
  report.vSetText("Start Report PhotometerScan\r\nPhotometerId 0\r\nMesswerteanzahl 2\r\nEnde Report PhotometerScan\r\n");
  save(report, "TRichEditForm", QSize(420, 220));

  TFileVersionInfoForm about;
  about.vSetProgramName("Raysmith");
  about.vSetVersion("1.0.0");
  save(about, "TFileVersionInfoForm", QSize(260, 140));
  EXPECT_NE(about.sGetInfoText().find("Raysmith"), std::string::npos);
}

}  // namespace

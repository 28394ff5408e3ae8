// The polar LID graph page: up to six C planes of a LID drawn as a polar diagram, each in
// the colour of its panel, the plane 180° away as the other half of the same curve. The
// page keeps its planes and colours in the configuration, prints, copies and saves the
// picture and saves the LID as text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "LidViewRules.h"
#include "TSkalierungDiagramm.h"
#include "VclDialogs.h"

class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QPainter;
class QPrinter;
class QPushButton;

namespace Gyra {
class TLvkData;
}

// Shows the page's picture; it draws nothing of its own.
class TLidPictureView : public QWidget {
  Q_OBJECT
 public:
  explicit TLidPictureView(QWidget* parent) : QWidget(parent) {}
  QImage Picture{1, 1, QImage::Format_RGB32};

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TLichtstaerkeGrafikForm : public QWidget {
  Q_OBJECT
 public:
  // The LID is borrowed for the page's life.
  TLichtstaerkeGrafikForm(QWidget* owner, Gyra::TLvkData* lvk);
  ~TLichtstaerkeGrafikForm() override;

  void vSetLuminousFlux(double lampFlux, double lidFlux);
  // The measurement's file and time, for the graph's title; the graph is drawn again.
  void vSetFileInfo(const std::string& fileName, double dtMeasure);
  // The title of the last drawing, as the picture (and a print of it) shows it.
  const std::string& sGetDrawnTitle() const { return msDrawnTitle; }
  // The maximum line of the last drawing ("Maximum: 318,3 cd"), value and unit as shown.
  const std::string& sGetDrawnMaximum() const { return msDrawnMaximum; }
  void vSetNormCdKLm(bool on);
  // Raises 0x5100000 when switched on without a photometer radius; the unit stays.
  void vSetNormIlluminance(bool on);
  void vSetNormCamFlux(bool on);
  void vReadSettings();
  void vWriteSettings();
  void vSaveData(const std::string& path);

  const gyra::TLidNorm& rGetNorm() const { return mNorm; }
  const std::vector<int>& rGetPartners() const { return iPartner; }
  const gyra::TPolarGeometry& rGetGeometry() const { return mGeo; }
  const QImage& rGetPicture() const;
  // Where the angle labels of the last drawing went (none of them touch).
  const std::vector<QRect>& rGetAngleLabelBoxes() const { return mvAngleLabels; }
  // Where the ring values of the last drawing were written.
  const std::vector<QRect>& rGetRingLabelBoxes() const { return mvRingLabels; }
  // Colour of panel i as a Windows colour value (0x00BBGGRR).
  uint32_t uGetPanelColor(int i) const;
  QPrinter& rGetPrinter() { return *mpPrinter; }

  // Controls (names of the design).
  QWidget* PanelLeft;
  TLidPictureView* Image1;
  QWidget* PanelRight;
  QGroupBox* gbCPlanes;
  QPushButton *paBlack, *paRed, *paGreen, *paNavy, *paFuchsia, *paYellow;
  QComboBox *cbBlack, *cbRed, *cbGreen, *cbNavy, *cbFuchsia, *cbYellow;
  QPushButton* btDefault;
  QPushButton* btReset;
  QGroupBox* gbPrint;
  QPushButton* btPrinter;
  QPushButton* btPrint;
  QMenu* pmGraficMenu;
  QAction* miSaveGrafic;
  QAction* miGrafic2Clpbrd;
  QAction* N1;
  QAction* MDataSaveAs;
  vcl::TSaveDialog GraphicSaveDialog;
  vcl::TSaveDialog DataSaveDialog;
  std::array<QPushButton*, gyra::kPlaneLists> Panels;
  std::array<QComboBox*, gyra::kPlaneLists> Lists;

 public slots:
  void FormPaint();
  void PanelLeftResize();
  void paColorPanelClick(int index);
  void btDefaultClick();
  void btResetClick();
  void btPrinterClick();
  void btPrintClick();
  void miSaveGraficClick();
  void miGrafic2ClpbrdClick();
  void MDataSaveAsClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void vSetLanguageTexts();
  void vSetPanelColor(int i, const QColor& c);
  void _vFillPlaneBoxes();
  void _vDrawDiagram(QPainter& p);
  void _vDrawGrid(QPainter& p);
  void _vDrawAngleLabels(QPainter& p);
  void _vDrawRings(QPainter& p);
  void _vDrawCurves(QPainter& p);
  void _vDrawLegend(QPainter& p);
  bool bPrinterAvailable() const;

  Gyra::TLvkData* mpLvk;
  std::vector<int> iPartner;
  gyra::TLidNorm mNorm;
  gyra::TLidMaxima mMaxima;
  gyra::TPolarGeometry mGeo;
  const int iMargin = 50;
  const int iLabelGap = 3;
  TSkalierungDiagramm mScale;
  std::string sFileName;
  double dtMeasure = 0;
  std::string msDrawnTitle;
  std::string msDrawnMaximum;
  gyra::TRememberedChoice mRemembered;
  // The lists' items as the settings keep them (the point); the lists show the screen's sign.
  std::vector<std::string> mvPlaneItems;
  std::string sPlaneItem(int index) const;
  bool bRestoreSelection = true;
  bool bPainting = false;
  std::array<QColor, gyra::kPlaneLists> mColors;
  std::unique_ptr<QPrinter> mpPrinter;
  std::vector<QRect> mvAngleLabels;
  std::vector<QRect> mvRingLabels;
};

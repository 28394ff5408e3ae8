// "Monitoring Polwerte": the pole value over time with the phi angle on a second axis, the
// start and end of the measurement and the scatter of the pole value, and the data export.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>

#include "TPoleMonitoringData.h"
#include "VclDialogs.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QVIniFile;

class TPoleMonitoringResultForm : public QDialog {
  Q_OBJECT

 public:
  explicit TPoleMonitoringResultForm(QWidget* owner);

  void vReadIni(QVIniFile* ini);
  void vClear();
  void vSetFileInfo(const std::string& path, double measTime);
  void vShowData();
  void vSaveData(const std::string& fileName);
  void _vTranslate();
  // Draws the graph into an image of its own size.
  void _vDrawGraph(QImage& image) const;

  const TPoleMonitoringData& rGetData() const { return mData; }
  const QImage& rGetImage() const { return mImage; }

  QLabel* GrafikPanel = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel *lbMStart, *lbMEnd, *lbStddev, *lbMaxDiff;
  QLineEdit *edMStart, *edMEnd, *edStddev, *edMaxDiff;
  QMenu* GrafikPanelPopupMenu = nullptr;
  QAction *miGraphicSaveAs, *miGraphicToClipboard, *miDataSaveAs;
  vcl::TSaveDialog DataSaveDialog;
  vcl::TSaveDialog GraphicSaveDialog;

 public slots:
  void FormCreate();
  void FormPaint();
  void FormResize();
  void miGraphicToClipboardClick();
  void miGraphicSaveAsClick();
  void miDataSaveAsClick();
  void vShowParamChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  TPoleMonitoringData mData;
  std::string msFileName;
  double mdMeasTime = 0.0;
  bool mbPainting = false;
  QImage mImage;
};

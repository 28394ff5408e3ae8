// "Stabilisierung der Lichtquelle": the burn-in record of one result file as read-only
// fields, the illuminance and power graphs, the logged devices, and the data export.
#pragma once

#include <QDialog>
#include <QImage>
#include <string>

#include "TBurnInData.h"
#include "VclDialogs.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QVIniFile;
class TOcxMeasureDevicesDataForm;

namespace Gyra {

// TGyraResultForm docks one of these into its burn-in page, calling vSetFileInfo and then vReadIni
// for a file with burn-in data and vClear for one without.
class TBurnInResultForm : public QDialog {
  Q_OBJECT

 public:
  explicit TBurnInResultForm(QWidget* owner);
  ~TBurnInResultForm() override;

  void vReadIni(QVIniFile* ini);
  void vClear();
  void vSetFileInfo(const std::string& path, double measTime);
  void vShowData();
  void vSaveData(const std::string& fileName);
  void _vTranslate();

  // Drawing into an image of its own size; the view draws into the images it shows.
  void _vDrawEmptyDiagram(QImage& image, bool illuminance) const;
  void _vDrawGraph(QImage& image, bool illuminance) const;

  const TBurnInData& rGetData() const { return mData; }
  // Both image getters return the images the form paints into, so the next redraw changes what the
  // reference shows.
  const QImage& rGetIlluImage() const { return mIlluImage; }
  const QImage& rGetPowerImage() const { return mPowerImage; }
  // The form keeps ownership and deletes the device form in its destructor.
  TOcxMeasureDevicesDataForm* pGetDeviceForm() const { return mpDevices; }
  int iGetDrawCount() const { return miDrawCount; }  // full redraws of both graphs so far

  QTabWidget* PageControl1 = nullptr;
  QWidget* tsGraficIlluminance = nullptr;
  QWidget* tsGraficPower = nullptr;
  QWidget* tsOcxData = nullptr;
  QLabel* GraficIlluminance = nullptr;
  QLabel* GraficPower = nullptr;
  QWidget* Panel1 = nullptr;
  QGroupBox* gbParameter = nullptr;
  QGroupBox* gbResults = nullptr;
  QGroupBox* gbGraphic = nullptr;
  // These pointers have no initial value; the constructor sets all of them before FormCreate runs.
  QLabel *lbMinBurninTime, *lbMaxBurninTime, *lbCritValuePcnt, *lbCritInterval;
  QLineEdit *edMinBurninTime, *edMaxBurninTime, *edCritValuePcnt, *edCritInterval;
  QLabel *lbBurnInDate, *lbBurnInStartTime, *lbBurnInTimeIntervalMs, *lbBurnInTime, *lbCritFulFilled, *lbIlluOverflow;
  QLineEdit *edBurnInDate, *edBurnInStartTime, *edBurnInTimeIntervalMs, *edBurnInTime, *edCritFulFilled,
      *edIlluOverflow;
  QLabel* lbGraphicfile = nullptr;
  QLineEdit* edGraphicFileName = nullptr;
  QCheckBox* cbShowVariation = nullptr;
  QCheckBox* cbShowStddev = nullptr;
  QMenu* IlluPopupMenu = nullptr;
  QMenu* PowerPopupMenu = nullptr;
  QAction *miIlluGraficSaveAs, *miIlluGraficToClipboard, *miIlluDataSaveAs;
  QAction *miPowerGraficSaveAs, *miPowerGraficToClipboard, *miPowerDataSaveAs;
  vcl::TSaveDialog DataSaveDialog;
  vcl::TSaveDialog GraphicSaveDialog;

 public slots:
  void FormCreate();
  void FormResize();
  void PageControl1Change();
  void vShowParamChanged();
  void miIlluGraficToClipboardClick();
  void miPowerGraficToClipboardClick();
  void miIlluGraficSaveAsClick();
  void miPowerGraficSaveAsClick();
  void miIlluDataSaveAsClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Repaints at the current page size and counts the redraw; fields and tabs stay untouched.
  void _vDrawBoth();
  void _vSaveGraphic(const QImage& image);

  // Source of all fields and curves. vReadIni and vClear refill it and then call vShowData.
  TBurnInData mData;
  std::string msFileName;
  // Days, with the time of day as fraction; drawn in the heading only above 1.0.
  double mdMeasTime = 0.0;
  TOcxMeasureDevicesDataForm* mpDevices = nullptr;
  // True while the form sets its boxes itself or redraws after a click; vShowParamChanged then
  // returns at once.
  bool mbUpdating = false;
  QImage mIlluImage;
  // Repainted only when the record has a power log; otherwise it keeps its last picture.
  QImage mPowerImage;
  int miDrawCount = 0;
};

}  // namespace Gyra

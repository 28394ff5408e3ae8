// Checks ray files of the optical-design formats: integral quantities with a sampled
// spectrum per file (one grid column per file), or the projection of the rays of all
// listed files onto one plane, saved as an image-plane file. Runs in the window thread;
// the files are read in blocks with the window kept alive in between.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TRayCalculations.h"
#include "TRayColorPlaneCalculation.h"
#include "TRayFormats.h"
#include "VclDialogs.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TDoubleEdit;
class TRayFile;

namespace vcl {
class TStringGrid;
}

class TRayTestCalcForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kBlockSize = 5000;

  explicit TRayTestCalcForm(QWidget* owner);
  ~TRayTestCalcForm() override;

  int iGetCalcMode() const { return iCalcMode; }
  const std::vector<std::string>& rGetFiles() const { return vsFiles; }
  const std::vector<int>& rGetFormats() const { return viFormats; }
  TRayCalculations& rGetRayCalculations() { return RayCalculations; }
  TRayColorPlaneCalculation& rGetPlaneCalculation() { return PlaneCalculation; }

  QListWidget* lbFiles = nullptr;
  QPushButton *btAddFile = nullptr, *btClearList = nullptr, *btDeleteEntry = nullptr, *btInfoEntry = nullptr;
  QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr;
  QRadioButton *rbCalcModeIntegral = nullptr, *rbCalcModePlane = nullptr;
  QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
         *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label10 = nullptr,
         *lbPDx = nullptr, *lbPNx = nullptr, *lbPRx = nullptr, *lbProgressFile = nullptr;
  TDoubleEdit *deSpectrumStart = nullptr, *deSpectrumStep = nullptr, *deSpectrumEnd = nullptr,
              *deIntegrationAngle = nullptr, *deWidth = nullptr, *deRes = nullptr, *deDist = nullptr,
              *deRotX = nullptr, *deRotY = nullptr, *deRotZ = nullptr;
  QCheckBox *cbSpectralMode = nullptr, *cbUseIntegrationAngle = nullptr, *cbInvertDirection = nullptr;
  QProgressBar* cgProgress = nullptr;
  QPushButton *btStart = nullptr, *btStartEntry = nullptr, *btAbort = nullptr, *btSaveSPD = nullptr;
  QPushButton* btClose = nullptr;  // closes the window when no calculation runs
  vcl::TStringGrid* StringGrid1 = nullptr;
  vcl::TOpenDialog OpenDialog1;
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void btAddFileClick();
  void btClearListClick();
  void btDeleteEntryClick();
  void btInfoEntryClick();
  void lbFilesClick();
  void rbCalcModeIntegralClick();
  void rbCalcModePlaneClick();
  void cbUseIntegrationAngleClick();
  void btStartClick();
  void btStartEntryClick();
  void btAbortClick();
  void btSaveSPDClick();

 protected:
  void reject() override;

 private:
  void FormCreate();
  void vUpdateControls();
  void vFillFileList();
  std::unique_ptr<TRayFile> pCreateRayFile(const std::string& path, int format);
  bool bCalcIntegral(int entry);
  void vShowIntegralResults(int entry);
  bool bCalcPlane();
  // Reads the file's rays block by block into `add` while no abort is requested.
  void _vReadBlocks(TRayFile& file, const std::function<void(const TRayFile::TRayWavelength*, int)>& add);
  void _vShowProgressFile(int entry);
  // "%d/%d abgebrochen": the entry at which Abbruch ended the calculation.
  void _vShowCancelled(int entry);
  void _vFitResultColumns();
  void vReadSettings();
  void vWriteSettings();

  std::vector<std::string> vsFiles;
  std::vector<int> viFormats;
  int iCalcMode = 1;
  bool bRunning = false;
  bool bAbort = false;
  // The last integral calculation was cancelled: its spectrum holds only the rays read.
  bool bSpectrumCancelled = false;
  bool bReadingSettings = false;
  TRayColorPlaneCalculation PlaneCalculation;
  TRayCalculations RayCalculations;
  TRayFormats Formats;
};

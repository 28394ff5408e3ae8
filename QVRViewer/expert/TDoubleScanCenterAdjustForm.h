// The double-scan centre adjustment page: tries lens offset angles on a scan measured at
// phi 0 and 180, shows both halves' intensity pictures and mean phi deviations, and writes
// the two pictures and their cross-correlation into a folder the user picks.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ExpertPages.h"
#include "QVRayFile.h"
#include "VclDialogs.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QSplitter;
class QTabWidget;
class TDoubleEdit;

class TDoubleScanCenterAdjustForm : public QWidget {
  Q_OBJECT
 public:
  explicit TDoubleScanCenterAdjustForm(QWidget* owner);
  ~TDoubleScanCenterAdjustForm() override;

  // The container (0: none; the path is not used: the library knows where the container lies
  // now). The page keeps what it shows, as a save hands the same container back; another
  // container clears the pictures, deviations and progress of the one before. Always 0.
  int vSetFile(QVRHANDLE handle, const std::string& path);
  void vEnableControls(bool on);
  void vUpdateCenter();

  // "Berechnen": the calculation runs on a thread of its own; the page shows its progress,
  // can cancel it and says when it is done. Nothing is written unless it ends.
  void Button1Click();
  void btCancelClick();
  void btResetOffsetClick();
  void deOffsetChange();
  bool bIsRunning() const { return _pRun != nullptr; }

  // Test seam: called on the calculation's thread before every record (records done, all
  // records); installed for a scope.
  using TStepHook = std::function<void(uint32_t done, uint32_t total)>;
  class TStepHookGuard {
   public:
    explicit TStepHookGuard(TStepHook hook);
    ~TStepHookGuard();
    TStepHookGuard(const TStepHookGuard&) = delete;
    TStepHookGuard& operator=(const TStepHookGuard&) = delete;

   private:
    TStepHook _previous;
  };

  QPushButton *Button1, *btCancel, *btResetOffset;
  QProgressBar* pbProgress;
  QGroupBox *gbAdjustment, *gbDeviation;
  QLabel *lbAngle1, *lbAngle2;
  TDoubleEdit *deOffsetPhi, *deOffsetTheta, *deCenterX, *deCenterY, *deAngle1, *deAngle2;
  QTabWidget* PageControl1;
  QWidget *PanelImg1, *PanelImg2;
  QSplitter* Splitter1;
  vcl::TFolderDialog FolderDialog1;
  qvr::TPageView Views[2];

 private:
  struct TRun;
  void FormCreate();
  // Takes the camera model of the container set (raises what it cannot do).
  void vInitForFile();
  // The offsets back to the model's zero point, and the centre they give (raise).
  void _vResetOffset();
  void _vCalcCenter();
  void _vPoll();
  // Waits for the calculation's thread; shows the result unless quiet (the container goes).
  void _vFinish(bool quiet);
  void _vSetRunning(bool running);

  QVRAYFILE_FUNC _table{};
  QVRHANDLE _hFile = 0;
  QVRHANDLE _hShown = 0;  // the container the page shows (kept while detached for a save)
  bool _bUpdating = false;
  QTimer* tmPoll;
  std::unique_ptr<TRun> _pRun;
};

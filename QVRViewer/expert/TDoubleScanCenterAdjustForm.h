// The double-scan centre adjustment page: tries lens offset angles on a scan measured at
// phi 0 and 180, shows both halves' intensity pictures and mean phi deviations, and writes
// the two pictures and their cross-correlation into a folder the user picks.
#pragma once

#include <QWidget>
#include <string>

#include "ExpertPages.h"
#include "QVRayFile.h"
#include "VclDialogs.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTabWidget;
class TDoubleEdit;

class TDoubleScanCenterAdjustForm : public QWidget {
  Q_OBJECT
 public:
  explicit TDoubleScanCenterAdjustForm(QWidget* owner);
  ~TDoubleScanCenterAdjustForm() override;

  // The container and its path (0: none). Always 0.
  int vSetFile(QVRHANDLE handle, const std::string& path);
  void vEnableControls(bool on);
  void vUpdateCenter();

  void Button1Click();
  void btResetOffsetClick();
  void deOffsetChange();

  QPushButton *Button1, *btResetOffset;
  QGroupBox* gbAdjustment;
  TDoubleEdit *deOffsetPhi, *deOffsetTheta, *deCenterX, *deCenterY, *deAngle1, *deAngle2;
  QTabWidget* PageControl1;
  QWidget *PanelImg1, *PanelImg2;
  QSplitter* Splitter1;
  vcl::TFolderDialog FolderDialog1;
  qvr::TPageView Views[2];

 private:
  void FormCreate();
  void vInitForFile();

  QVRAYFILE_FUNC _table{};
  QVRHANDLE _hFile = 0;
  bool _bUpdating = false;
  std::string _sFile;
};

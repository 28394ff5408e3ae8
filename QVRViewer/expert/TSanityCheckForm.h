// The sanity-check page: recalculates the near-field LID of the open container with the
// photometer radius, writes it as a ".qvl" and shows the camera LID, the photometer LID and
// their relative difference as pictures. The recalculation runs in the container library;
// a timer polls it every 200 ms while the window stays usable.
#pragma once

#include <QWidget>
#include <string>

#include "ExpertPages.h"
#include "QVRayFile.h"
#include "VclDialogs.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

class TSanityCheckForm : public QWidget {
  Q_OBJECT
 public:
  TSanityCheckForm(QWidget* owner, bool expert);
  ~TSanityCheckForm() override;

  // Binds the table and creates the three pictures and their views.
  void vInit();
  // The container and its path (0 and "": none; the page keeps what it shows, as a save
  // hands the same container back). Another container clears the pictures, the progress
  // and the LID file of the one before. Always 0.
  int vSetFile(QVRHANDLE handle, const std::string& path);
  bool bIsRunning() const { return _bRunning; }
  const std::string& sGetLidPath() const { return _sLidPath; }

  void btCalcClick();
  void btCancelClick();
  void btLoadQVLClick();

  static uint32_t ulProgressCallback(void* user, uint32_t, const char*, uint32_t, uint32_t percent, uint32_t);

  QLabel *Label1, *lbPhotoRadius;
  QLabel* lbFiles;  // the files the page wrote or loaded last
  QPushButton *btCalc, *btCancel, *btLoadQVL;
  QProgressBar* cgProgress;
  QTabWidget* PageControl1;
  QWidget *TabSheet1, *TabSheet2, *TabSheet3;
  vcl::TSaveDialog SaveDialog1;
  vcl::TOpenDialog OpenDialog1;
  qvr::TPageView Views[3];
  QTimer* tmPoll;

 signals:
  // A run has ended (finished, cancelled or failed).
  void calcEnded();

 private:
  void _vPoll();
  void _vFinish();
  // Writes and shows the three pictures of the LID file; the page names the files.
  void vShowLidPictures(bool calculated);

  QVRAYFILE_FUNC _table{};
  QVRHANDLE _hFile = 0;
  QVRHANDLE _hShown = 0;  // the container the page shows (kept while detached for a save)
  bool _bExpert = false;
  bool _bCancel = false;
  bool _bRunning = false;
  float _fPhotoRadius = 1.0f;
  std::string _sFile, _sLidPath;
};

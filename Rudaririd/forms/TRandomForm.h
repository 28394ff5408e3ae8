// Copies a ray file with its rays in random order, in the same format. The shuffle runs
// in the window thread; its progress callback keeps the window alive and reads the
// cancel flag.
#pragma once

#include <QDialog>
#include <string>

#include "QVRToolRun.h"
#include "RandomRayFile.h"
#include "TRayFormats.h"
#include "VclDialogs.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class TRandomForm : public QDialog {
  Q_OBJECT

 public:
  explicit TRandomForm(QWidget* owner);
  ~TRandomForm() override;

  // The shuffler (tests shorten its progress interval).
  TRandomRayFile& rGetRandomRayFile() { return RandomRayFile; }
  const std::string& sGetSourceName() const { return sSrcFileName; }
  const std::string& sGetDestName() const { return sDstFileName; }
  int iGetFormat() const { return iFormat; }

  QLabel *lbQuelldatei = nullptr, *lbZieldatei = nullptr, *lbStart = nullptr, *lbAktuell = nullptr,
         *lbEnde = nullptr;
  QLineEdit *edQuelldatei = nullptr, *edZieldatei = nullptr, *edStart = nullptr, *edAktuell = nullptr,
            *edEnde = nullptr;
  QPushButton *btSelectSrcFile = nullptr, *btSelectDestFile = nullptr, *btStart = nullptr, *btCancel = nullptr,
              *btClose = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QTimer* Timer1 = nullptr;
  vcl::TOpenDialog OpenDialog1;
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void btSelectSrcFileClick();
  void btSelectDestFileClick();
  void btStartClick();
  void btCancelClick();
  void btCloseClick();
  void Timer1Timer();

 protected:
  void reject() override;

 private:
  void FormCreate();
  bool _iSelectSourceFile();
  bool _iSelectDestFile();
  void _vRandomize();
  void _vUpdateStart();
  // The buttons after a run: Start when a source and a target are chosen.
  void _vEndRun();
  static void _vProgressCallback(void* object, void* argument);

  TRayFormats Formats;
  std::string sSrcFileName;
  std::string sDstFileName;
  TChosenTarget DstChosen;  // what stood at sDstFileName when it was chosen
  int iFormat = -1;
  TRandomRayFile RandomRayFile;
  double dStartTime = 0;
  bool bCancel = false;
  bool bRunning = false;
};

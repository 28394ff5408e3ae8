// The dialog that smooths the LID of the open ".qvl" file under chosen settings and saves
// the result as a new ".qvl" that keeps every other section of the source. Every run
// starts from the file's own LID; the source ini is never changed.
#pragma once

#include <QDialog>
#include <string>

#include "FileInUse.h"
#include "ShownSetting.h"
#include "TLvkData.h"
#include "VclDialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVIniFile;
class TDoubleEdit;

class TQVLSmoothForm : public QDialog {
  Q_OBJECT

 public:
  // The source ini is borrowed and only read; the file it was read from is held as in use
  // while the dialog is open: the smoothed LID never replaces it.
  TQVLSmoothForm(QWidget* owner, QVIniFile* source, const std::string& fileName);
  ~TQVLSmoothForm() override;

  const Gyra::TLvkData& rGetLvk() const { return _Lvk; }

  QLabel *Label1 = nullptr, *Label2 = nullptr, *lbDc = nullptr, *deDc = nullptr, *lbDg = nullptr, *deDg = nullptr;
  QLineEdit* edQuellDatei = nullptr;
  QLineEdit* edZielDatei = nullptr;
  QCheckBox* cbSmoothDefault = nullptr;
  QLabel* lbSmoothDefSigma = nullptr;
  QLineEdit* edSmoothDefSigma = nullptr;
  QCheckBox* cbSmoothUser = nullptr;
  QLabel* lbCWidthPhi = nullptr;
  TDoubleEdit* deSmoothPhCWidth = nullptr;
  QLabel* lbCWidthTheta = nullptr;
  TDoubleEdit* deSmoothThCWidth = nullptr;
  QPushButton* btStart = nullptr;
  QPushButton* btClose = nullptr;
  // What the last run wrote (empty before the first and after a failed one).
  QLabel* lbStatus = nullptr;
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void btStartClick();
  void btCloseClick();
  void cbSmoothDefaultClick();
  void cbSmoothUserClick();

 private:
  void _vBuild();
  void _vSetLanguageTexts();
  void _vLoadSettings();
  void _vSaveSettings();
  // The standard deviation typed (a comma counts as decimal point); 0x5100000, saying what is
  // allowed, when it is no number or below 0.
  double _dSigma() const;
  // The same without the error: false when the text is no standard deviation.
  bool _bSigma(double& sigma) const;

  QVIniFile* _pSource;
  qv::TFileInUse _SourceInUse;
  Gyra::TLvkData _Lvk;
  // What loading the settings showed of each key.
  rudaririd::TShownSetting _shownDefault, _shownSigma, _shownUser, _shownPhiWidth, _shownThetaWidth;
};

// The job form of a LID target (".qvl"): the angular grid (C-plane and gamma steps, each
// change moving one entry of its table), smoothing with its two widths, and the optional
// near-field LID with its radius. Every change goes into the form's own copy at once.
#pragma once

#include <QWidget>

#include "TQVLParam.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDoubleEdit;

class TQVLParamForm : public QWidget {
  Q_OBJECT

 public:
  TQVLParamForm(QWidget* owner, const TQVLParam& param);
  ~TQVLParamForm() override;

  void vSetParam(const TQVLParam& param);
  TQVLParam& rGetParam() { return QVLParam; }
  bool bIsChanged() const { return bChanged; }
  void vClearChanged() { bChanged = false; }
  void vTranslate();

  QGroupBox* GroupBox1 = nullptr;
  TDoubleEdit* deDc = nullptr;
  TDoubleEdit* deDg = nullptr;
  QLineEdit* McEdit = nullptr;
  QLineEdit* NgEdit = nullptr;
  QCheckBox* cbSmoothLvk = nullptr;
  TDoubleEdit* deLvkSmoothPhiCWidth = nullptr;
  TDoubleEdit* deLvkSmoothThetaCWidth = nullptr;
  QCheckBox* cbNearFieldLid = nullptr;
  QLineEdit* edNFRadius = nullptr;
  QPushButton* btNFPhotoRadius = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* lbNFRadius = nullptr;
  QLabel* lbNFPhotoRadius = nullptr;

 public slots:
  void deDcChange();
  void deDgChange();
  void cbSmoothLvkClick();
  void cbNearFieldLidClick();
  void edNFRadiusExit();
  void btNFPhotoRadiusClick();

 private:
  void FormCreate();
  void _vShowParam();
  void _vEnablePhotoRadius();
  // One step of a table per change: gamma steps when gamma, else C-plane steps.
  void _vStep(bool gamma);

  TQVLParam QVLParam;
  bool bUpdating = false;
  bool bChanged = false;
  // The message boxes take the focus from the field, which ends its editing again.
  bool bEvaluatingRadius = false;
};

// The radius typed into the near-field field: trailing blanks dropped, a decimal comma
// read as a point. rest: whether characters follow the number; the number read so far
// (0 when there is none).
double dParseRadius(const std::string& text, bool& rest);

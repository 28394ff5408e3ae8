// The "Allgemein" page of every ray-format job form: target ray number (overall or per
// block), target flux, shuffling, amplitude mode, start value of the random generator and,
// in a merge project, the weight of the data set. It owns no data: it edits the host's
// format parameters and merge parameters.
#pragma once

#include <cstdint>

#include <QWidget>

#include "TProjectType.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class TDoubleEdit;
class TGenerateRaysParam;
class TMergeParam;

class TGenerateRaysParamForm : public QWidget {
  Q_OBJECT

 public:
  TGenerateRaysParamForm(QWidget* owner, TProjectType projectType, TGenerateRaysParam* param, TMergeParam* mergeParam);

  // Controls from the objects and the layout of the rows; clears the changed flag.
  void vShowParam();
  // Objects from the controls. A refused value passes out; what was taken before stays.
  void vTakeParam();
  bool bIsChanged() const { return bChanged; }
  void vClearChanged() { bChanged = false; }
  void vTranslate();
  // The selected item of rgAmplitude (0 fixed, 1 variable).
  int iGetAmplitudeIndex() const;
  // The rays the job's source holds (0: unknown): as in the conversion dialogs, the ray
  // field of a single job takes no more; a merge project's total is not limited here.
  void vSetSourceRayCount(int64_t rays);

  TDoubleEdit* deBlockNumber = nullptr;
  TDoubleEdit* deCurrentBlock = nullptr;
  TDoubleEdit* deRayNumber = nullptr;
  QCheckBox* cbRandomization = nullptr;
  TDoubleEdit* deFlux = nullptr;
  TDoubleEdit* deMergeWeight = nullptr;
  QGroupBox* rgAmplitude = nullptr;
  QRadioButton* rbAmplitudeFixed = nullptr;     // item 0
  QRadioButton* rbAmplitudeVariable = nullptr;  // item 1
  TDoubleEdit* deRandomStart = nullptr;
  QLabel* lbBlockNumber = nullptr;
  QLabel* lbCurrentBlock = nullptr;
  QLabel* lbRayNumber = nullptr;
  QLabel* lbFlux = nullptr;
  QLabel* lbMergeWeight = nullptr;
  QLabel* lbRandomStart = nullptr;

 public slots:
  void inputClick();
  void deRayNumberChange();
  void deCurrentBlockChange();
  void deBlockNumberChange();

 private:
  void FormCreate();
  void _vSetAmplitudeIndex(int index);
  void _vLayout();

  TProjectType eProjectType;
  TGenerateRaysParam* pParam;
  TMergeParam* pMergeParam;
  bool bUpdating = false;
  bool bChanged = false;
};

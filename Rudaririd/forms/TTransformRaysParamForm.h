// Page that edits the target coordinate system: three rotations in degrees and three
// translations, shown in millimetres and kept in metres.
#pragma once

#include <QWidget>

#include "TTransformations.h"

class QLabel;
class TDoubleEdit;

class TTransformRaysParamForm : public QWidget {
  Q_OBJECT

 public:
  TTransformRaysParamForm(QWidget* owner, const TTransformRaysParam& param);

  void vSetParam(const TTransformRaysParam& param);
  void vShowParam();
  TTransformRaysParam& rGetTransformRaysParam() { return _param; }
  bool bIsChanged() const { return _bChanged; }
  void vClearChanged() { _bChanged = false; }
  void vSetNoEdit(bool noEdit);

  QLabel* lbTitle = nullptr;
  TDoubleEdit* deRotX = nullptr;
  TDoubleEdit* deRotY = nullptr;
  TDoubleEdit* deRotZ = nullptr;
  TDoubleEdit* deTx = nullptr;
  TDoubleEdit* deTy = nullptr;
  TDoubleEdit* deTz = nullptr;

 private:
  void FormCreate();
  // One change handler for the six fields; index 0..2 translations, 3..5 rotations.
  void _vFieldChanged(int index, double value);

  static constexpr double kLengthFactor = 1000.0;  // metres stored, millimetres shown
  static constexpr double kMaxTranslation = 1e6;   // millimetres either way
  TTransformRaysParam _param;
  bool _bChanged = false;
  bool _bUpdating = false;
};

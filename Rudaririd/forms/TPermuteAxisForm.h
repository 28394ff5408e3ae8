// Modal dialog that hosts one TTransformRaysParamForm on its own copy of the parameters.
#pragma once

#include <QDialog>

#include "TTransformations.h"

class QPushButton;
class TTransformRaysParamForm;

class TPermuteAxisForm : public QDialog {
  Q_OBJECT

 public:
  TPermuteAxisForm(QWidget* owner, const TTransformRaysParam& param);

  // Holds the edited values only after Ok; until then, and after Cancel, it returns the values
  // given at construction. The reference is valid as long as the dialog exists.
  TTransformRaysParam& rGetTransformRaysParam() { return _param; }
  void vSetNoEdit(bool noEdit);
  bool bIsChanged() const;
  TTransformRaysParamForm* pGetPage() const { return _pPage; }

  QWidget* PanelTransformationParam = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btCancel = nullptr;

 public slots:
  void btOkClick();
  void btCancelClick();

 private:
  void FormCreate();

  TTransformRaysParam _param;
  // Set by FormCreate during construction, so it is null only until then.
  TTransformRaysParamForm* _pPage = nullptr;
};

// What the ray tracers' settings dialogs share: the form store (a copy of the tracer's
// attributes plus the captions), the display unit, the changed flag and the updating
// guard, and the orientation group of the cuboid and closest-axis dialogs.
#pragma once

#include <QDialog>

#include "TAttributeData.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TDoubleEdit;

class TRayTracerFormBase : public QDialog {
  Q_OBJECT

 public:
  TRayTracerFormBase(TAttributeData& tracerStore, QWidget* parent);
  ~TRayTracerFormBase() override;

  // Display factor of a stored length: mm 1000, cm 100, inch 39.37008, m 1; other units as mm.
  static double dGetUnitFactor(int32_t unit);
  static double dGetUnitIncrement(int32_t unit);
  bool bChanged() const { return _bChanged; }
  // Takes the controls once more and hands back the form store.
  TAttributeData& rGetAttributeData();
  virtual void vSetNoEdit(bool noEdit) = 0;
  virtual void vShowParam() = 0;
  virtual void vTakeParam() = 0;

  QComboBox* coUnit = nullptr;
  QLabel* lbUnit = nullptr;
  QPushButton* Ok = nullptr;
  QPushButton* btCancel = nullptr;

 protected:
  // Registers the keys (long ones first), copies the tracer's items of them and its language.
  void vRegister(std::initializer_list<const char*> longs, std::initializer_list<const char*> floats);
  void vAddCaption(const char* key, const char* de, const char* en);
  QString sText(const char* key);
  QString sName(const char* key) const;
  float fGet(const char* key) const;
  int32_t lGet(const char* key) const;
  // Three lengths from their edits (/ f); all three stored, and changed marked, when one differs.
  void vTakeTriple(const char* const keys[3], TDoubleEdit* const edits[3], double f);
  // Stores the value; true (and changed marked) when it differed.
  bool bSetF(const char* key, float v);
  bool bSetL(const char* key, int32_t v);
  // The camera radius for ranges and the view; a radius that is not a positive number
  // would empty every range, so it counts as 1 m.
  double dRadius() const;
  int32_t lShownUnit() const;
  TDoubleEdit* pMakeEdit(const char* name, int digits);
  // The unit row and the OK/Cancel row built into the dialog's grid.
  void vBuildUnitRow(QGridLayout* grid, int row);
  void vBuildButtons(QGridLayout* grid, int row);
  // A guarded handler's usual work: the controls into the store, unless an update runs.
  void vGuardedTake();
  // Runs vShowParam keeping the changed flag.
  void vReShow();
  // Sets the guard for a handler; false when one already runs.
  struct TGuard {
    explicit TGuard(bool& flag) : f(flag), bPrev(flag) { f = true; }
    ~TGuard() { f = bPrev; }
    bool& f;
    bool bPrev;
  };

  // Opens centred on the screen, or on the whole desktop (all screens) when set.
  void showEvent(QShowEvent* e) override;
  bool _bDesktopCentre = false;

  TAttributeData _store;
  bool _bChanged = false;
  bool _bUpdating = false;
  float _fCameraRadius = 1.0f;

 public slots:
  virtual void coUnitChange();
};

// The orientation group: three angles or the symmetry axis, each derived from the other.
class TRayTracerOrientedForm : public TRayTracerFormBase {
  Q_OBJECT

 public:
  using TRayTracerFormBase::TRayTracerFormBase;

  QGroupBox* gbAlignment = nullptr;
  QRadioButton* rbRotation = nullptr;
  QRadioButton* rbVector = nullptr;
  TDoubleEdit *deRotX = nullptr, *deRotY = nullptr, *deRotZ = nullptr;
  TDoubleEdit *deVx = nullptr, *deVy = nullptr, *deVz = nullptr;
  QLabel *lbRotX = nullptr, *lbRotY = nullptr, *lbRotZ = nullptr;
  QLabel *lbVx = nullptr, *lbVy = nullptr, *lbVz = nullptr, *lbSymmetryAxis = nullptr;
  QPushButton *btX = nullptr, *btY = nullptr, *btZ = nullptr;
  QGroupBox* gbTranslation = nullptr;
  TDoubleEdit *deTx = nullptr, *deTy = nullptr, *deTz = nullptr;
  QLabel *lbTx = nullptr, *lbTy = nullptr, *lbTz = nullptr;

 public slots:
  void rbRotationClick();
  void rbVectorClick();
  void deRotXChange() { _vAngleChanged("fRotX", deRotX); }
  void deRotYChange() { _vAngleChanged("fRotY", deRotY); }
  void deRotZChange() { _vAngleChanged("fRotZ", deRotZ); }
  void deVxChange() { _vAngleChanged("fVX", deVx); }
  void deVyChange() { _vAngleChanged("fVY", deVy); }
  void deVzChange() { _vAngleChanged("fVZ", deVz); }
  void btXClick() { _vSetAxis(1, 0, 0); }
  void btYClick() { _vSetAxis(0, 1, 0); }
  void btZClick() { _vSetAxis(0, 0, 1); }

 protected:
  QGroupBox* pBuildAlignment(const char* caption);
  QGroupBox* pBuildTranslation();
  // Mode, angles and vector from the store into the edits (the store's derived values updated).
  void vShowOrientation(bool readOnly);
  void vShowTranslation(double f);
  void vSetOrientationNoEdit(bool readOnly);
  // Translation from the edits; all three stored when one differs.
  void vTakeTranslation(double f);
  // The geometry's place in the 3-D view: translation x 0.9 / R, then the three angles.
  void vGet3DViewTransform(double out[6]) const;
  double dViewScale() const { return 0.9 / dRadius(); }
  bool _bNoEdit = false;

 private:
  void _vAngleChanged(const char* key, TDoubleEdit* edit);
  void _vSetAxis(float x, float y, float z);
};

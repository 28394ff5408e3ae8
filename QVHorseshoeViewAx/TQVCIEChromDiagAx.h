// The chromaticity diagram as the spectral views host it: typed properties and methods, each
// forwarded by its dispatch id to the embedded control through the control's facade.
#pragma once

#include <cstdint>

#include <QWidget>

#include "CQVHorseshoeViewAxCtrl.h"

namespace chromdiag {
using TDispId = horseshoe::TDispId;
using namespace horseshoe;  // the dispatch ids disp...
}  // namespace chromdiag

class TQVCIEChromDiagAx : public QWidget {
  Q_OBJECT
 public:
  explicit TQVCIEChromDiagAx(QWidget* parent = nullptr);

#define QV_CHROMDIAG_PROPERTY(Name)                                       \
  int32_t get_##Name() const { return iGet(horseshoe::disp##Name); }      \
  void set_##Name(int32_t value) { vPut(horseshoe::disp##Name, value); }
  QV_CHROMDIAG_PROPERTY(ColorSpace)
  QV_CHROMDIAG_PROPERTY(ReferenceColor)
  QV_CHROMDIAG_PROPERTY(Observer)
  QV_CHROMDIAG_PROPERTY(BackgroundColor)
  QV_CHROMDIAG_PROPERTY(GridColor)
  QV_CHROMDIAG_PROPERTY(StatusBarColor)
  QV_CHROMDIAG_PROPERTY(GridOn)
  QV_CHROMDIAG_PROPERTY(StatusBarOn)
  QV_CHROMDIAG_PROPERTY(FilledHorseshoeOn)
  QV_CHROMDIAG_PROPERTY(BlackBodyCurveOn)
  QV_CHROMDIAG_PROPERTY(DominantWaveLengthOn)
  QV_CHROMDIAG_PROPERTY(GridAlpha)
  QV_CHROMDIAG_PROPERTY(HorseshoeAlpha)
  QV_CHROMDIAG_PROPERTY(CorrColorTempOn)
  QV_CHROMDIAG_PROPERTY(Language)
#undef QV_CHROMDIAG_PROPERTY

  void ClearGraphicObjects();
  void RemoveGraphicObject(int32_t id);
  // Returns the object's id (0 when refused).
  int32_t AddGraphicPointObject(double red, double green, double blue, int32_t pointType);
  void SetGraphicObjectColor(int32_t id, uint32_t colour);

  CQVHorseshoeViewAxCtrl* pControl() const { return _pCtrl; }

 private:
  int32_t iGet(int32_t dispid) const;
  void vPut(int32_t dispid, int32_t value);
  CQVHorseshoeViewAxCtrl* _pCtrl;
};

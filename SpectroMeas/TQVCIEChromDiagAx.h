// The chromaticity diagram as the spectral views host it: the wrapper TQVCIEChromDiagAx
// with typed properties and methods, forwarding each by its dispatch id to the embedded
// control CQVHorseshoeViewAxCtrl through the control's facade (GetProperty, PutProperty,
// Invoke).
//
// CQVHorseshoeViewAxCtrl here is a stand-in with exactly that facade: it keeps the
// properties, hands out object ids from 1 (never reused while it lives) and draws the
// colour points on a plain xy frame with the spectral locus. The full control replaces it
// without touching the wrapper or its users.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

// Dispatch ids of the control's properties and of the methods the views call.
namespace chromdiag {
enum TDispId : int32_t {
  dispColorSpace = 1,
  dispReferenceColor = 2,
  dispObserver = 5,
  dispBackgroundColor = 6,
  dispGridColor = 7,
  dispStatusBarColor = 8,
  dispGridOn = 9,
  dispStatusBarOn = 10,
  dispFilledHorseshoeOn = 11,
  dispBlackBodyCurveOn = 12,
  dispClearGraphicObjects = 15,
  dispRemoveGraphicObject = 16,
  dispSetGraphicObjectColor = 21,
  dispAddGraphicPointObject = 22,
  dispDominantWaveLengthOn = 34,
  dispGridAlpha = 39,
  dispHorseshoeAlpha = 40,
  dispCorrColorTempOn = 41,
  dispContextMenuMode = 42,
  dispLanguage = 43,
};
}  // namespace chromdiag

class CQVHorseshoeViewAxCtrl : public QWidget {
  Q_OBJECT
 public:
  // One colour point as the container added it (CIE RGB 0..100, COLORREF colour).
  struct TPointObject {
    int32_t id = 0;
    double red = 0, green = 0, blue = 0;
    int32_t pointType = 0;
    uint32_t colour = 0;
  };

  explicit CQVHorseshoeViewAxCtrl(QWidget* parent = nullptr);

  // The facade. Unknown property ids read 0 and ignore puts; unknown methods return 0.
  int32_t GetProperty(int32_t dispid) const;
  void PutProperty(int32_t dispid, int32_t value);
  int32_t Invoke(int32_t dispid, const std::vector<double>& args);

  const std::vector<TPointObject>& vGetObjects() const { return _objects; }
  // Chromaticity (x, y) of a CIE RGB triple.
  static QPointF pXyOfCieRgb(double red, double green, double blue);
  QImage renderImage(const QSize& size);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _vPaint(class QPainter& p, const QSize& size) const;
  std::map<int32_t, int32_t> _props;
  std::vector<TPointObject> _objects;
  int32_t _iLastId = 0;
};

class TQVCIEChromDiagAx : public QWidget {
  Q_OBJECT
 public:
  explicit TQVCIEChromDiagAx(QWidget* parent = nullptr);

#define QV_CHROMDIAG_PROPERTY(Name)                                                        \
  int32_t get_##Name() const { return _pCtrl->GetProperty(chromdiag::disp##Name); }        \
  void set_##Name(int32_t value) { _pCtrl->PutProperty(chromdiag::disp##Name, value); }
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
  CQVHorseshoeViewAxCtrl* _pCtrl;
};

#include "TImageRayData.h"

#include "ContainerErrors.h"
#include "ContainerIO.h"
#include "TProofAlloc.h"
#include "TReportFile.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* kDataSrc = "TImageRayData";

std::unique_ptr<TReportFile> pMakeReport() {
  auto rep = std::make_unique<TReportFile>("ImageRayData");
  rep->vConfigure();
  return rep;
}

constexpr io::TFieldIO kDataIO{kDataSrc, err::kRecordRead, err::kRecordWrite};
}  // namespace

TImageRayData::TImageRayData() : _pReport(pMakeReport()) {
  TProofAlloc::vAlloc(kDataSrc, __LINE__, this);
}

TImageRayData::TImageRayData(const TImageRayData& other) : _pReport(pMakeReport()) {
  TProofAlloc::vAlloc(kDataSrc, __LINE__, this);
  _vCopyValues(other);
}

TImageRayData& TImageRayData::operator=(const TImageRayData& other) {
  if (this != &other) _vCopyValues(other);
  return *this;
}

TImageRayData::~TImageRayData() { TProofAlloc::vFree(kDataSrc, __LINE__, this); }

void TImageRayData::_vCopyValues(const TImageRayData& o) {
  _fTheta = o._fTheta;
  _fPhi = o._fPhi;
  _fLightFluxPerRay = o._fLightFluxPerRay;
  _fLightFluxPerImage = o._fLightFluxPerImage;
  _List = o._List;
  _iVersion = o._iVersion;
  _fThetaMin = o._fThetaMin;
  _fThetaMax = o._fThetaMax;
  _fDeltaPhi = o._fDeltaPhi;
  _fArea = o._fArea;
  _fIntegrationTime = o._fIntegrationTime;
  _usMaxGreyValue = o._usMaxGreyValue;
  _fTransmission = o._fTransmission;
}

void TImageRayData::vSetThetaPhi(float theta, float phi, float thetaMin, float thetaMax,
                                 float deltaPhi, float area) {
  _pReport->vWrite(1,
                   "TImageRayData::vSetThetaPhi(_dTheta: %.5f, _dPhi: %.5f, _dThetaMin: %.5f, "
                   "_dThetaMax: %.5f, _dDeltaPhi: %.5f, _dArea: %.5f)",
                   double(theta), double(phi), double(thetaMin), double(thetaMax),
                   double(deltaPhi), double(area));
  _fTheta = theta;
  _fPhi = phi;
  _fThetaMin = thetaMin;
  _fThetaMax = thetaMax;
  _fDeltaPhi = deltaPhi;
  _fArea = area;
}

void TImageRayData::vSetLightFluxPerRay(float flux) {
  _pReport->vWrite(1, "TImageRayData::vSetLightFluxPerRay(_dLightFluxPerRay: %g)", double(flux));
  _fLightFluxPerRay = flux;
}

void TImageRayData::vSetLightFluxPerImage(float flux) {
  _pReport->vWrite(1, "TImageRayData::vSetLightFluxPerImage(_dLightFluxPerImage: %g)",
                   double(flux));
  _fLightFluxPerImage = flux;
}

void TImageRayData::vSetTransmission(float transmission) { _fTransmission = transmission; }

void TImageRayData::vWrite(FILE* f) {
  try {
    kDataIO.vWrite(f, mark::kRecordStart);
    kDataIO.vWrite(f, int32_t(4));
    kDataIO.vWrite(f, _fTheta);
    kDataIO.vWrite(f, _fPhi);
    kDataIO.vWrite(f, _fLightFluxPerRay);
    kDataIO.vWrite(f, _fLightFluxPerImage);
    kDataIO.vWrite(f, _fThetaMin);
    kDataIO.vWrite(f, _fThetaMax);
    kDataIO.vWrite(f, _fDeltaPhi);
    kDataIO.vWrite(f, _fArea);
    kDataIO.vWrite(f, _fIntegrationTime);
    kDataIO.vWrite(f, _usMaxGreyValue);
    kDataIO.vWrite(f, _fTransmission);
    _List.vWrite(f);
    kDataIO.vWrite(f, mark::kRecordEnd);
  }
  QV_CATCH_TRACE("TImageRayData::vWrite")
}

void TImageRayData::_vRead(FILE* f, bool bSkipRays) {
  uint32_t start;
  kDataIO.vRead(f, start);
  if (start == mark::kRecordStartOld) {
    _iVersion = 1;
  } else {
    if (start != mark::kRecordStart)
      throw qv::error(err::kRecordFormat, kDataSrc, __LINE__, "%s", io::sDamaged());
    int32_t version;
    kDataIO.vRead(f, version);
    // Versions below 1 are not defined by the format; refuse them like those above 4.
    if (version > 4 || version < 1) throw qv::error(err::kRecordFormat, kDataSrc, __LINE__, "%s", io::sDamaged());
    _iVersion = version;
  }
  kDataIO.vRead(f, _fTheta);
  kDataIO.vRead(f, _fPhi);
  kDataIO.vRead(f, _fLightFluxPerRay);
  kDataIO.vRead(f, _fLightFluxPerImage);
  if (_iVersion == 1) {
    _fThetaMin = _fThetaMax = _fTheta;
    _fDeltaPhi = 0;
    _fArea = 0;
  } else {
    kDataIO.vRead(f, _fThetaMin);
    kDataIO.vRead(f, _fThetaMax);
    kDataIO.vRead(f, _fDeltaPhi);
    kDataIO.vRead(f, _fArea);
  }
  if (_iVersion <= 2) {
    _fIntegrationTime = -1;
    _usMaxGreyValue = 0xFFFF;
  } else {
    kDataIO.vRead(f, _fIntegrationTime);
    kDataIO.vRead(f, _usMaxGreyValue);
  }
  if (_iVersion <= 3)
    _fTransmission = -1;
  else
    kDataIO.vRead(f, _fTransmission);
  if (bSkipRays)
    _List.vSkip(f);
  else
    _List.vRead(f);
  uint32_t end;
  kDataIO.vRead(f, end);
  if (end != mark::kRecordEnd) throw qv::error(err::kRecordFormat, kDataSrc, __LINE__, "%s", io::sDamaged());
}

void TImageRayData::vRead(FILE* f) {
  try {
    _vRead(f, false);
  }
  QV_CATCH_TRACE("TImageRayData::vRead")
}

void TImageRayData::vReadSkipRays(FILE* f) {
  try {
    _vRead(f, true);
  }
  QV_CATCH_TRACE("TImageRayData::vReadSkipRays")
}

}  // namespace Gyra

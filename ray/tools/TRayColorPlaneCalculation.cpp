#include "TRayColorPlaneCalculation.h"

#include <cmath>

#include "CieTables.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kRayColorPlaneCalculationSource = "TRayColorPlaneCalculation";
constexpr uint32_t kRayColorPlaneCalculationBadState = 0x5100000;

void vCheck(uint32_t result, int line) {
  if (result != 0) throw qv::error(kRayColorPlaneCalculationBadState, kRayColorPlaneCalculationSource, line, QV_LANG("Die Bildoperation ist fehlgeschlagen (0x%X)", "Image operation failed (0x%X)"), result);
}
}  // namespace

TRayColorPlaneCalculation::TRayColorPlaneCalculation() = default;

TRayColorPlaneCalculation::~TRayColorPlaneCalculation() { _vDeleteImage(); }

void TRayColorPlaneCalculation::_vDeleteImage() {
  if (hCoordSystem) ulCoordinatesystem_DeleteHandle(&hCoordSystem);
  if (hImage) ulImage_DeleteHandle(&hImage);
  hCoordSystem = nullptr;
  hImage = nullptr;
}

void TRayColorPlaneCalculation::vSetPlaneOrientation(double distance, double rotX, double rotY, double rotZ) {
  dDistance = distance;
  dRotX = rotX;
  dRotY = rotY;
  dRotZ = rotZ;
}

void TRayColorPlaneCalculation::vInitCalucation() {
  try {
    try {
      _vDeleteImage();
      bRadiometric = true;
      dConeAngleRad = dConeAngle * 3.141592653589793 / 180;
      dHalfWidth = dWidth * 0.5;
      dPixelSize = (dWidth + 0.0001) / iGridCount;

      vCheck(ulCoordinatesystem_CreateHandle(&hCoordSystem), __LINE__);
      if (bColorMode) {
        vCheck(ulImage_CreateHandle(4, &hImage), __LINE__);
      } else {
        vCheck(ulImage_CreateHandle(2, &hImage), __LINE__);
        // What the plane receives is illuminance E (lx), not what a surface emits.
        vCheck(ulCoordinatesystem_SetNameW(hCoordSystem, u"Illuminance"), __LINE__);
      }
      if (ulImage_Alloc1(hImage, iGridCount, iGridCount, 0, 0) != 0)
        throw qv::error(kRayColorPlaneCalculationBadState, kRayColorPlaneCalculationSource, __LINE__, QV_LANG("Fehler beim Anfordern von Speicher", "Memory alloc error"));
      const char16_t area[] = {u'm', u'm', char16_t(0xB2), 0};  // "mm²", Windows-1252 bytes
      vCheck(ulCoordinatesystem_SetValueUnitW(hCoordSystem, u"E", u"lx", 0, 0, 0, 0), __LINE__);
      vCheck(ulCoordinatesystem_SetXYAxisW(hCoordSystem, u"x", u"mm", u"y", u"mm", area), __LINE__);
      vCheck(ulCoordinatesystem_SetScalingParam(hCoordSystem, dPixelSize, -dWidth / 2, -dPixelSize, dWidth / 2),
             __LINE__);
      vCheck(ulImage_SetCoordSystem(hImage, hCoordSystem), __LINE__);

      Transformation.vSetRotation(dRotX, dRotY, dRotZ);
      Transformation.vSetTranslation(0, 0, 0);
      const double p0[4] = {dDistance, 0, 0, 1}, n0[4] = {1, 0, 0, 1};
      double out[4];
      Transformation.vRotate(p0, out);
      for (int i = 0; i < 3; ++i) dCentre[i] = out[i];
      dMaxDist2 = dWidth * dWidth * 0.5;
      Transformation.vRotate(n0, out);
      for (int i = 0; i < 3; ++i) dNormal[i] = out[i];
      ulProcessed = ulSelected = ulHit = 0;
      iState = 1;
    } catch (...) {
      _vDeleteImage();
      throw;
    }
  }
  QV_CATCH_TRACE_PENDING("TRayColorPlaneCalculation::vInitCalucation")
}

void TRayColorPlaneCalculation::vSetRayBlock(const TRayFile::TRayWavelength* rays, int32_t n) {
  try {
    if (iState != 1)
      throw qv::error(kRayColorPlaneCalculationBadState, kRayColorPlaneCalculationSource, __LINE__, QV_LANG("Die Berechnung ist nicht begonnen oder schon beendet!", "Calculation not initialized or already finished!"));
    if (n > 0 && !rays) throw qv::error(kRayColorPlaneCalculationBadState, kRayColorPlaneCalculationSource, __LINE__, QV_LANG("Ungültiger Strahlenblock", "Invalid ray block"));
    void** lines = nullptr;
    vCheck(ulImage_GetLinePtrs(hImage, &lines), __LINE__);
    const float f = bRadiometric ? 683.0f : 1.0f;
    const double s = dPixelSize / 32767;
    const double h = dPixelSize * 0.5;
    const double grid = iGridCount;
    for (int32_t i = 0; i < n; ++i) {
      const TRayFile::TRayWavelength& r = rays[i];
      ++ulProcessed;
      const double p[3] = {r.x, r.y, r.z}, d[3] = {r.dx, r.dy, r.dz};
      const double c = dNormal[0] * d[0] + dNormal[1] * d[1] + dNormal[2] * d[2];
      // Rays away from the plane and rays parallel to it never meet it.
      if (!(c > 0)) continue;
      if (bUseConeAngle) {
        if (std::fabs(c) > 1) continue;
        const double alpha = std::acos(c);
        if (!bInvertSelection ? alpha > dConeAngleRad : alpha < dConeAngleRad) continue;
      }
      ++ulSelected;
      const double t = (dDistance - (dNormal[0] * p[0] + dNormal[1] * p[1] + dNormal[2] * p[2])) / c;
      const double q[4] = {p[0] + t * d[0], p[1] + t * d[1], p[2] + t * d[2], 1};
      const double dx = q[0] - dCentre[0], dy = q[1] - dCentre[1], dz = q[2] - dCentre[2];
      if (!(dx * dx + dy * dy + dz * dz <= dMaxDist2)) continue;
      double qp[4];
      Transformation.vTransformDirection(q, qp);
      const double pu = dHalfWidth - qp[1];
      const double pv = dHalfWidth - qp[2];

      float v = r.amplitude * f / 10;
      float X = 0, Y = 0, Z = 0;
      const double li = double(r.wavelength) + 0.5;
      const qv::cie::CieXyz* cmf =
          (li >= qv::cie::kCieFirstNm && li < qv::cie::kCieLastNm + 1) ? qv::cie::pCie1931At(int(li)) : nullptr;
      if (bColorMode) {
        if (cmf) {
          X = float(v * cmf->x);
          Y = float(v * cmf->y);
          Z = float(v * cmf->z);
        }
      } else if (cmf && int(li) != 555) {
        v = float(v * cmf->y);
      }
      for (int k = 0; k < 10; ++k) {
        const double a1 = Random.iNext() * s + pu - h;
        const double b1 = Random.iNext() * s + pv - h;
        if (!(a1 >= 0 && b1 >= 0)) continue;
        const double col = a1 / dPixelSize, line = b1 / dPixelSize;
        if (!(col < grid && line < grid)) continue;
        const int ic = int(col), il = int(line);
        if (bColorMode) {
          float* px = static_cast<float*>(lines[il]) + 3 * ic;
          px[0] += Z;
          px[1] += Y;
          px[2] += X;
        } else {
          static_cast<float*>(lines[il])[ic] += v;
        }
      }
      ++ulHit;
    }
  }
  QV_CATCH_TRACE("TRayColorPlaneCalculation::vSetRayBlock")
}

void TRayColorPlaneCalculation::vFinishCalucation() {
  try {
    if (iState == 2) throw qv::error(kRayColorPlaneCalculationBadState, kRayColorPlaneCalculationSource, __LINE__, QV_LANG("Die Berechnung ist schon beendet!", "Calculation already finished!"));
    if (iState != 1) throw qv::error(kRayColorPlaneCalculationBadState, kRayColorPlaneCalculationSource, __LINE__, QV_LANG("Die Berechnung ist nicht begonnen!", "Calculation has not been initialized!"));
    void** lines = nullptr;
    vCheck(ulImage_GetLinePtrs(hImage, &lines), __LINE__);
    // Flux per pixel into flux per square metre, for lengths in millimetres.
    const double scale = 1e6 / (dPixelSize * dPixelSize);
    const int perPixel = bColorMode ? 3 : 1;
    for (int32_t l = 0; l < iGridCount; ++l) {
      float* row = static_cast<float*>(lines[l]);
      for (int32_t k = 0; k < iGridCount * perPixel; ++k) row[k] = float(row[k] * scale);
      if (bColorMode) {
        for (int32_t c = 0; c < iGridCount; ++c) {
          float* px = row + 3 * c;
          const float zyx[3] = {px[0], px[1], px[2]};
          vCheck(ulColorSpace_Color_toCIERGB(16, zyx, px), __LINE__);
        }
      }
    }
    iState = 2;
  }
  QV_CATCH_TRACE("TRayColorPlaneCalculation::vFinishCalucation")
}

void TRayColorPlaneCalculation::vGetResultImage(QVIMAGEHANDLE& image, QVCOORDSYSHANDLE& coordSystem) const {
  try {
    if (iState != 2) throw qv::error(kRayColorPlaneCalculationBadState, kRayColorPlaneCalculationSource, __LINE__, QV_LANG("Die Berechnung ist nicht beendet!", "Calculation not finished!"));
    if (!hImage) throw qv::error(0x100000, kRayColorPlaneCalculationSource, __LINE__, QV_LANG("Kein Bild", "No image"));
    image = hImage;
    coordSystem = hCoordSystem;
  }
  QV_CATCH_TRACE("TRayColorPlaneCalculation::vGetResultImage")
}

#include "TRayCalculations.h"

#include <cmath>

#include "CieTables.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_image.h"

namespace {
constexpr const char* kSrc = "TRayCalculations";
constexpr uint32_t kBadState = 0x5100000;
}  // namespace

TRayCalculations::TRayCalculations() = default;
TRayCalculations::~TRayCalculations() = default;

void TRayCalculations::SetSpectrumRange(double lambdaMin, double lambdaMax, int32_t count) {
  dLambdaMin = lambdaMin;
  dLambdaMax = lambdaMax;
  iCount = count;
}

void TRayCalculations::vInitCalucation() {
  try {
    dPower = dSumX = dSumY = dSumZ = 0;
    if (iCount < 2) throw qv::error(kBadState, kSrc, __LINE__, QV_LANG("Anzahl der Wellenlängen < 2", "Number of Wavelengths < 2"));
    dLambdaStep = (dLambdaMax - dLambdaMin) / (iCount - 1);
    vWavelengths.assign(static_cast<size_t>(iCount), 0.0);
    vSpectrum.assign(static_cast<size_t>(iCount), 0.0);
    for (int32_t i = 0; i < iCount; ++i) vWavelengths[static_cast<size_t>(i)] = dLambdaMin + i * dLambdaStep;
    iState = 1;
  }
  QV_CATCH_TRACE_PENDING("TRayCalculations::vInitCalucation")
}

void TRayCalculations::vSetRayBlock(const TRayFile::TRayWavelength* rays, int32_t n) {
  try {
    if (iState != 1)
      throw qv::error(kBadState, kSrc, __LINE__, QV_LANG("Die Berechnung ist nicht begonnen oder schon beendet!", "Calculation not initialized or already finished!"));
    if (n > 0 && !rays) throw qv::error(kBadState, kSrc, __LINE__, QV_LANG("Ungültiger Strahlenblock", "Invalid ray block"));
    const float fP = bRadiometric ? 1.0f : 1.0f / 683.0f;
    const float fL = bRadiometric ? 683.0f : 1.0f;
    for (int32_t i = 0; i < n; ++i) {
      const float a = rays[i].amplitude;
      const double lambda = rays[i].wavelength;
      const float p = a * fP;
      dPower += p;
      // Nearest whole nanometre; NaN and far-out values never reach the integer cast.
      const double li = lambda + 0.5;
      if (li >= qv::cie::kCieFirstNm && li < qv::cie::kCieLastNm + 1) {
        const qv::cie::CieXyz* c = qv::cie::pCie1931At(static_cast<int>(li));
        const float w = a * fL;
        dSumX += w * c->x;
        dSumY += w * c->y;
        dSumZ += w * c->z;
      }
      // The sample nearest to the wavelength (the quotient truncates towards zero).
      const double q = (lambda + dLambdaStep / 2 - dLambdaMin) / dLambdaStep;
      if (q > -1.0 && q < iCount) {
        const int32_t k = static_cast<int32_t>(q);
        if (k >= 0 && k < iCount) vSpectrum[static_cast<size_t>(k)] += p / dLambdaStep;
      }
    }
  }
  QV_CATCH_TRACE("TRayCalculations::vSetRayBlock")
}

void TRayCalculations::vFinishCalucation() {
  try {
    if (iState == 2) throw qv::error(kBadState, kSrc, __LINE__, QV_LANG("Die Berechnung ist schon beendet!", "Calculation already finished!"));
    if (iState != 1) throw qv::error(kBadState, kSrc, __LINE__, QV_LANG("Die Berechnung ist nicht begonnen!", "Calculation has not been initialized!"));
    iState = 2;
  }
  QV_CATCH_TRACE("TRayCalculations::vFinishCalucation")
}

void TRayCalculations::vGetIntegralResults(std::vector<std::string>& names, std::vector<double>& values) const {
  try {
    if (iState != 2) throw qv::error(kBadState, kSrc, __LINE__, QV_LANG("Die Berechnung ist nicht beendet!", "Calculation not finished!"));
    names.clear();
    values.clear();
    auto add = [&](const char* name, double v) {
      names.emplace_back(name);
      values.push_back(v);
    };
    add("Leistung", dPower);
    add("Lichtstrom", dSumY);
    add("X", dSumX);
    add("Y", dSumY);
    add("Z", dSumZ);
    const double sum = dSumX + dSumY + dSumZ;
    if (sum != 0) {
      add("x", dSumX / sum);
      add("y", dSumY / sum);
    }
    const float zyx[3] = {float(dSumZ), float(dSumY), float(dSumX)};
    float bgr[3] = {0, 0, 0};
    if (ulColorSpace_Color_toCIERGB(16, zyx, bgr) != 0)
      throw qv::error(kBadState, kSrc, __LINE__, QV_LANG("Die Farbumrechnung ist fehlgeschlagen", "Colour conversion failed"));
    add("R", bgr[2]);
    add("G", bgr[1]);
    add("B", bgr[0]);
  }
  QV_CATCH_TRACE("TRayCalculations::vGetIntegralResults")
}

void TRayCalculations::GetSpectrum(std::vector<double>& wavelengths, std::vector<double>& values) const {
  wavelengths = vWavelengths;
  values = vSpectrum;
}

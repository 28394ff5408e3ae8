// CIE data of the whole product line: the 1931 2-degree and 1964 10-degree standard
// colorimetric observers (colour-matching functions x̄, ȳ, z̄), the CIE's published 1-nm tables
// "CIE_xyz_1931_2deg" and "CIE_xyz_1964_10deg", 360 to 830 nm (cie_data/, make_cie_table.py).
// ȳ of the 2-degree observer is the photopic luminous efficiency V(λ).
#pragma once

namespace qv::cie {

struct CieXyz {
  double x;  // x̄
  double y;  // ȳ = V(λ)
  double z;  // z̄
};

constexpr int kCieFirstNm = 360;
constexpr int kCieLastNm = 830;
constexpr int kCieCount = kCieLastNm - kCieFirstNm + 1;  // 471 rows
// Maximum luminous efficacy of photopic vision, lm/W at 555 nm.
constexpr double kKm = 683.0;

// Row i holds the wavelength kCieFirstNm + i.
extern const CieXyz kCie1931_2deg[kCieCount];
extern const CieXyz kCie1964_10deg[kCieCount];

// Row of a whole-nanometre wavelength, or nullptr outside 360..830.
inline const CieXyz* pCie1931At(int nm) {
  return (nm < kCieFirstNm || nm > kCieLastNm) ? nullptr : &kCie1931_2deg[nm - kCieFirstNm];
}

// ȳ(nm); 0 outside 360..830.
inline double dYBar(int nm) {
  const CieXyz* p = pCie1931At(nm);
  return p ? p->y : 0.0;
}

}  // namespace qv::cie

namespace qv::cie {

// Tables on the 5-nm grid from 380 to 780 nm (81 rows) that colour rendering needs.
constexpr int k5First = 380;
constexpr int k5Last = 780;
constexpr int k5Count = (k5Last - k5First) / 5 + 1;

// CIE daylight components S0, S1, S2 (CIE 15:2004, Table T.2; the 5-nm rows are the
// linear interpolation of the 10-nm values, as CIE tabulates them).
extern const double kS0[k5Count];
extern const double kS1[k5Count];
extern const double kS2[k5Count];
// CIE standard illuminant D65, relative (CIE 15:2004, Table T.1; 5-nm rows interpolated
// linearly between the 10-nm values as in the CIE table).
extern const double kD65[k5Count];
// CIE illuminant F2, cool white fluorescent (CIE 15:2004, Table T.6).
extern const double kF2[k5Count];
// Spectral radiance factors of the test-colour samples: 1 to 14 of CIE 13.3-1995
// (Table 2), 15 the Japanese skin sample of JIS Z 8726:1990. Row i is sample i + 1.
constexpr int kTcsCount = 15;
extern const double kTcs[kTcsCount][k5Count];

// Second radiation constant of Planck's law (CODATA, as CIE 15:2004 uses it), m·K.
constexpr double kC2 = 1.4388e-2;

}  // namespace qv::cie

#include "CSpectrumSampling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CieTables.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kSource = "CSpectrumSampling";
const char* kNoSpectrum() {
  return TLanguage::TLanguageString("CSpectrumSampling: kein Spektrum gesetzt", "CSpectrumSampling: no spectrum set");
}
constexpr uint32_t kMultiplier = 663608941u;
constexpr double kToUnit = 2.3283064365387e-10;  // just above 2^-32
}  // namespace

CSpectrumSampling::CSpectrumSampling(const double* values, const double* wavelengths,
                                     int32_t count) {
  try {
    vSetSeed(0);
    vSetSpectrum(values, wavelengths, count);
  }
  QV_CATCH_TRACE("CSpectrumSampling::CSpectrumSampling")
}

CSpectrumSampling::CSpectrumSampling(const CSpectrumSampling& other)
    : _wavelengths(other._wavelengths),
      _values(other._values),
      _maxValue(other._maxValue),
      _cumulative(other._cumulative),
      _seed(other._seed),
      _table(other._table) {}

CSpectrumSampling::~CSpectrumSampling() = default;

CSpectrumSampling& CSpectrumSampling::operator=(const CSpectrumSampling& other) {
  if (this == &other) return *this;
  // The other's tables were built from the same values, so copying them equals rebuilding.
  _seed = other._seed;
  _wavelengths = other._wavelengths;
  _values = other._values;
  _maxValue = other._maxValue;
  _cumulative = other._cumulative;
  _table = other._table;
  return *this;
}

void CSpectrumSampling::vSetSpectrum(const double* values, const double* wavelengths,
                                     int32_t count) {
  try {
    if (count <= 0 || !values || !wavelengths) {
      _values.clear();
      _wavelengths.clear();
      _cumulative.clear();
      _table.clear();
      _maxValue = 0.0;
      return;
    }
    std::vector<double> v(values, values + count);
    std::vector<double> w(wavelengths, wavelengths + count);
    for (double& x : v)
      if (!(x >= 0.0) || !std::isfinite(x)) x = 0.0;  // negative, NaN or infinite
    _vBuildTables(v, w);
    _values = std::move(v);
    _wavelengths = std::move(w);
    _maxValue = *std::max_element(_values.begin(), _values.end());
  }
  QV_CATCH_TRACE("CSpectrumSampling::vSetSpectrum")
}

void CSpectrumSampling::_vBuildTables(const std::vector<double>& values,
                                      const std::vector<double>& wavelengths) {
  if (values.empty()) throw qv::error(0x5100000, kSource, __LINE__, "%s", kNoSpectrum());
  // The band width comes from the first two samples and the search needs a positive total:
  // refuse such spectra here rather than when the first ray is drawn.
  if (values.size() < 2)
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("CSpectrumSampling: ein Spektrum braucht mindestens zwei Stützstellen",
                            "CSpectrumSampling: a spectrum needs at least two samples"));
  for (size_t i = 0; i < wavelengths.size(); ++i) {
    if (!std::isfinite(wavelengths[i]) || (i > 0 && !(wavelengths[i] > wavelengths[i - 1])))
      throw qv::error(
          0x5100000, kSource, __LINE__,
          QV_LANG("CSpectrumSampling: die Wellenlängen müssen steigen", "CSpectrumSampling: wavelengths must ascend"));
  }
  std::vector<double> c(values.size());
  double sum = 0.0;
  for (size_t i = 0; i < values.size(); ++i) c[i] = (sum += values[i]);
  if (!(sum > 0.0) || !std::isfinite(sum))
    throw qv::error(0x5100000, kSource, __LINE__,
                    QV_LANG("CSpectrumSampling: ein Spektrum braucht einen positiven Wert",
                            "CSpectrumSampling: a spectrum needs a positive value"));

  const double step = c.back() / kTableSize;
  const double dl = wavelengths[1] - wavelengths[0];
  std::vector<float> table(kTableSize);
  for (int j = 0; j < kTableSize; ++j) {
    const double t = j * step + step / 2;
    size_t k = static_cast<size_t>(std::upper_bound(c.begin(), c.end(), t) - c.begin());
    if (k >= c.size()) k = c.size() - 1;  // rounding at the very top
    const double lower = k == 0 ? 0.0 : c[k - 1];
    const double upper = c[k];
    const double bandStart = wavelengths[k] - dl / 2;
    const double f = (upper - lower) > 1e-12 ? (t - lower) / (upper - lower) : 0.0;
    table[static_cast<size_t>(j)] = static_cast<float>(bandStart + dl * f);
  }
  _cumulative = std::move(c);
  _table = std::move(table);
}

void CSpectrumSampling::vGetTables(double* values, double* wavelengths, int32_t* count) const {
  if (count) *count = static_cast<int32_t>(_values.size());
  if (values && !_values.empty()) std::memcpy(values, _values.data(), _values.size() * sizeof(double));
  if (wavelengths && !_wavelengths.empty())
    std::memcpy(wavelengths, _wavelengths.data(), _wavelengths.size() * sizeof(double));
}

double CSpectrumSampling::dGetWavelengthMin() const {
  try {
    if (_wavelengths.empty()) throw qv::error(0x5100000, kSource, __LINE__, "%s", kNoSpectrum());
    return _wavelengths.front();
  }
  QV_CATCH_TRACE("CSpectrumSampling::dGetWavelengthMin")
}

double CSpectrumSampling::dGetWavelengthMax() const {
  try {
    if (_wavelengths.empty()) throw qv::error(0x5100000, kSource, __LINE__, "%s", kNoSpectrum());
    return _wavelengths.back();
  }
  QV_CATCH_TRACE("CSpectrumSampling::dGetWavelengthMax")
}

double CSpectrumSampling::dGetMaxValue() const {
  try {
    if (_values.empty()) throw qv::error(0x5100000, kSource, __LINE__, "%s", kNoSpectrum());
    return _maxValue;
  }
  QV_CATCH_TRACE("CSpectrumSampling::dGetMaxValue")
}

void CSpectrumSampling::vSetSeed(int32_t x) {
  _seed = (static_cast<uint32_t>(x) + 1u) * kMultiplier;
}

double CSpectrumSampling::dNextRandom() {
  _seed *= kMultiplier;
  return _seed * kToUnit;
}

double CSpectrumSampling::dGetRandomWavelength() {
  try {
    if (_table.empty()) throw qv::error(0x5100000, kSource, __LINE__, "%s", kNoSpectrum());
    const int c = static_cast<int>(dNextRandom() * kTableSize);
    const float* t = _table.data();
    float start, width;
    if (c <= 0) {
      width = t[1] - t[0];
      start = t[0] - width / 2;
    } else if (c >= kTableSize - 1) {
      width = t[kTableSize - 1] - t[kTableSize - 2];
      start = t[kTableSize - 1] - width / 2;
    } else {
      start = (t[c - 1] + t[c]) / 2;
      const float end = (t[c] + t[c + 1]) / 2;
      width = end - start;
    }
    return static_cast<float>(dNextRandom() * width + start);
  }
  QV_CATCH_TRACE("CSpectrumSampling::dGetRandomWavelength")
}

double CSpectrumSampling::dGetLuminousFluxFactor(double x) const {
  try {
    if (_wavelengths.empty()) return x / qv::cie::kKm;
    double radiant = 0.0, luminous = 0.0;
    for (size_t i = 0; i < _values.size(); ++i) {
      radiant += _values[i];
      const double l = _wavelengths[i] + 0.5;
      if (l < qv::cie::kCieFirstNm || l >= qv::cie::kCieLastNm + 1) continue;
      luminous += qv::cie::kKm * _values[i] * qv::cie::dYBar(static_cast<int>(l));
    }
    // A spectrum without a visible part has no luminous flux to relate the radiant flux to.
    if (!(luminous > 0.0))
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("CSpectrumSampling: Spektrum ohne Lichtstrom (kein Wert zwischen 360 und 830 nm)",
                              "CSpectrumSampling: spectrum without luminous flux (no value between 360 and 830 nm)"));
    return x * radiant / luminous;
  }
  QV_CATCH_TRACE("CSpectrumSampling::dGetLuminousFluxFactor")
}

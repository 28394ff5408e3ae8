/*
 * These tests pin down the standard-observer table and CSpectrumSampling, which draws random
 * wavelengths in proportion to a sampled spectrum. They build small spectra with known answers,
 * hand them to the sampler as raw value and wavelength arrays, and check the seeded sequence, the
 * distribution of the draws, the cleaned-up tables, the luminous flux factor and the error codes.
 * Draws depend on the random state held in each sampler, so tests that compare sequences set the
 * seed first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CSpectrumSampling.h"
#include "CieTables.h"
#include "QvTestSupport.h"
#include "qvexception.h"

namespace {

using qvtest::errorCode;

struct Spectrum {
  std::vector<double> values, wavelengths;
};

// The small tolerance keeps the last sample when repeated addition of the step drifts just past
// the end. From 400 to 700 in steps of 10 this gives 31 samples, both ends included.
Spectrum flat(double from, double to, double step) {
  Spectrum s;
  for (double l = from; l <= to + 1e-9; l += step) {
    s.wavelengths.push_back(l);
    s.values.push_back(1.0);
  }
  return s;
}

}  // namespace

TEST(CieTables, KnownValuesOfTheStandardObserver) {
  EXPECT_EQ(qv::cie::kCieCount, 471);
  EXPECT_DOUBLE_EQ(qv::cie::dYBar(555), 1.0);
  EXPECT_DOUBLE_EQ(qv::cie::dYBar(830), 4.5181e-7);
  EXPECT_DOUBLE_EQ(qv::cie::dYBar(360), 3.917e-6);
  // The table has one row per nanometre, so the row index is the wavelength minus 360.
  EXPECT_DOUBLE_EQ(qv::cie::kCie1931_2deg[600 - 360].x, 1.0622);
  EXPECT_DOUBLE_EQ(qv::cie::kCie1931_2deg[450 - 360].z, 1.77211);
  // Outside 360 to 830 nm the lookup gives exactly zero and does not hold the edge value.
  EXPECT_EQ(qv::cie::dYBar(359), 0.0);
  EXPECT_EQ(qv::cie::dYBar(831), 0.0);
  // ȳ peaks at 555 nm and nothing is negative.
  for (int i = 0; i < qv::cie::kCieCount; ++i) {
    const auto& r = qv::cie::kCie1931_2deg[i];
    EXPECT_GE(r.x, 0.0);
    EXPECT_GE(r.z, 0.0);
    EXPECT_LE(r.y, 1.0);
  }
  // 1-nm values lie between their 5-nm neighbours on monotonic stretches.
  EXPECT_GT(qv::cie::dYBar(553), qv::cie::dYBar(550));
  EXPECT_LT(qv::cie::dYBar(553), 1.0);
}

TEST(CSpectrumSampling, RandomSequenceStartsFromTheSeed) {
  CSpectrumSampling s;
  // The square is formed in 64 bits, cut to its low 32 bits and scaled by about 2^-32, which puts
  // it between 0 and 1.
  const double expected = static_cast<uint32_t>(663608941ull * 663608941ull) * 2.3283064365387e-10;
  EXPECT_DOUBLE_EQ(s.dNextRandom(), expected);
  s.dNextRandom();
  // Seed 0 must bring back the state of a newly built sampler, although two numbers have been
  // drawn by now.
  s.vSetSeed(0);
  EXPECT_DOUBLE_EQ(s.dNextRandom(), expected);
  s.vSetSeed(-1);
  EXPECT_EQ(s.ulGetSeed(), 0u);
}

TEST(CSpectrumSampling, SameSeedSameWavelengths) {
  Spectrum sp = flat(400, 700, 10);
  // Raises the sample at 450 nm, so that the repeated draws also go through an uneven
  // distribution.
  sp.values[5] = 7;
  CSpectrumSampling s(sp.values.data(), sp.wavelengths.data(), static_cast<int32_t>(sp.values.size()));
  std::vector<double> first, second;
  s.vSetSeed(0);
  for (int i = 0; i < 100; ++i) first.push_back(s.dGetRandomWavelength());
  s.vSetSeed(0);
  for (int i = 0; i < 100; ++i) second.push_back(s.dGetRandomWavelength());
  EXPECT_EQ(first, second);
  // A copy carries the random state along.
  s.vSetSeed(0);
  CSpectrumSampling copy;
  copy = s;
  EXPECT_EQ(copy.dGetRandomWavelength(), first[0]);
}

TEST(CSpectrumSampling, FlatSpectrumSpreadsEvenly) {
  Spectrum sp = flat(380, 780, 1);
  ASSERT_EQ(sp.values.size(), 401u);
  CSpectrumSampling s(sp.values.data(), sp.wavelengths.data(), 401);
  std::vector<int> bins(4, 0);
  double lo = 1e9, hi = -1e9;
  const int n = 40000;
  for (int i = 0; i < n; ++i) {
    double w = s.dGetRandomWavelength();
    lo = std::min(lo, w);
    hi = std::max(hi, w);
    // Each sample stands for a band reaching half a step to both sides, so 401 samples cover 379.5
    // to 780.5 nm. A draw of 480 gives 100.5 / 401 * 4 = 1.002, which is bin 1.
    int b = static_cast<int>((w - 379.5) / 401.0 * 4);
    ASSERT_GE(b, 0);
    ASSERT_LT(b, 4);
    ++bins[b];
  }
  // With 40000 draws over 401 nm the mean gap is about 0.01 nm, so the extremes should come well
  // within 0.1 nm of the edges.
  EXPECT_NEAR(lo, 379.5, 0.1);
  EXPECT_NEAR(hi, 780.5, 0.1);
  for (int b : bins) EXPECT_NEAR(b, n / 4, n / 40);
}

TEST(CSpectrumSampling, SingleNonZeroSampleStaysInItsBand) {
  // Only 520 nm has weight; with neighbours 10 nm away its band runs from midpoint to midpoint,
  // 515 to 525.
  std::vector<double> w{500, 510, 520, 530}, v{0, 0, 3, 0};
  CSpectrumSampling s(v.data(), w.data(), 4);
  for (int i = 0; i < 2000; ++i) {
    double x = s.dGetRandomWavelength();
    EXPECT_GE(x, 515.0 - 0.01);
    EXPECT_LE(x, 525.0 + 0.01);
  }
}

TEST(CSpectrumSampling, NegativeAndNanValuesBecomeZero) {
  std::vector<double> w{500, 501, 502}, v{-1, 2, std::nan("")};
  CSpectrumSampling s(v.data(), w.data(), 3);
  int32_t n = 0;
  // Null buffers ask for the count alone, which sizes the vectors for the second call.
  s.vGetTables(nullptr, nullptr, &n);
  ASSERT_EQ(n, 3);
  std::vector<double> vo(3), wo(3);
  s.vGetTables(vo.data(), wo.data(), &n);
  EXPECT_EQ(vo, (std::vector<double>{0, 2, 0}));
  EXPECT_EQ(wo, w);
  EXPECT_EQ(s.dGetMaxValue(), 2.0);
  EXPECT_EQ(s.dGetWavelengthMin(), 500.0);
  EXPECT_EQ(s.dGetWavelengthMax(), 502.0);
}

TEST(CSpectrumSampling, LuminousFluxFactor) {
  std::vector<double> w{554, 555, 556}, v{0, 1, 0};
  CSpectrumSampling s(v.data(), w.data(), 3);
  // All power sits at 555 nm, where the eye response is 1, so one lumen needs 1/683 watt.
  EXPECT_DOUBLE_EQ(s.dGetLuminousFluxFactor(1), 1.0 / 683);
  EXPECT_DOUBLE_EQ(s.dGetLuminousFluxFactor(2), 2.0 / 683);
  // Without a spectrum the factor is that of pure 555 nm light; this getter does not raise the
  // error the others do.
  CSpectrumSampling empty;
  EXPECT_DOUBLE_EQ(empty.dGetLuminousFluxFactor(1), 1.0 / 683);
  // 554.6 rounds to 555, and half the power is outside the table: factor doubles.
  std::vector<double> w2{554.6, 900}, v2{1, 1};
  CSpectrumSampling s2(v2.data(), w2.data(), 2);
  EXPECT_DOUBLE_EQ(s2.dGetLuminousFluxFactor(1), 2.0 / 683);
  // Infrared only: no luminous flux, a clear error instead of an infinite factor.
  std::vector<double> w3{900, 910}, v3{1, 1};
  CSpectrumSampling s3(v3.data(), w3.data(), 2);
  EXPECT_EQ(errorCode([&] { s3.dGetLuminousFluxFactor(1); }), 0x5100000u);
}

TEST(CSpectrumSampling, UnusableSpectraAreRefusedWhenSet) {
  std::vector<double> w{500, 510, 520}, ok{1, 2, 1}, zeros{0, 0, 0};
  CSpectrumSampling s(ok.data(), w.data(), 3);
  // Without a spectrum: every getter raises the documented error.
  CSpectrumSampling none;
  EXPECT_FALSE(none.bIsSpectrumSet());
  EXPECT_EQ(errorCode([&] { none.dGetRandomWavelength(); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { none.dGetWavelengthMin(); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { none.dGetWavelengthMax(); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { none.dGetMaxValue(); }), 0x5100000u);
  try {
    none.dGetRandomWavelength();
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.text(), "CSpectrumSampling: kein Spektrum gesetzt");
  }
  // In order: a single sample, all values zero, falling wavelengths, and two equal wavelengths.
  struct Case {
    std::vector<double> v, w;
  } cases[] = {{{1}, {500}}, {{0, 0, 0}, {500, 510, 520}}, {{1, 1}, {510, 500}}, {{1, 1}, {500, 500}}};
  for (auto& c : cases) {
    EXPECT_EQ(errorCode([&] { s.vSetSpectrum(c.v.data(), c.w.data(), static_cast<int32_t>(c.v.size())); }),
              0x5100000u);
    // The refused spectrum leaves the previous one in place.
    EXPECT_TRUE(s.bIsSpectrumSet());
    EXPECT_EQ(s.dGetMaxValue(), 2.0);
  }
  (void)zeros;
  // Null arrays clear the spectrum whatever the count says.
  s.vSetSpectrum(nullptr, nullptr, 3);
  EXPECT_FALSE(s.bIsSpectrumSet());
  qv::deleteError();
}

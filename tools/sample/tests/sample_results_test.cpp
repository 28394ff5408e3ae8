// The sample's results: what the photometer, the spectrometer and the auxiliary devices
// recorded of the same emitter, read back through the system's own readers and checked
// against the emitter and against each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QvTestSupport.h"
#include "SampleData.h"
#include "TBurnInData.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLvkData.h"
#include "TOcxMeasureDeviceData.h"
#include "TPoleMonitoringData.h"
#include "TRayLvkGenerator.h"
#include "TestEnvironment.h"
#include "qvexception.h"
#include "qvutils_color.h"

namespace fs = std::filesystem;

namespace {

class SampleResults : public ::testing::Test {
 protected:
  void SetUp() override {
    rd.vOpen(sample().c_str(), true, false);
    getGyraGlobalConfig().Init((qvtest::testDir() / "none.ini").string());
  }
  void TearDown() override { qv::deleteError(); }
  // Written once per test program, as the run command's demo writes it.
  static const std::string& sample() {
    static const std::string p = [] {
      const fs::path at = fs::temp_directory_path() / ("raysmith_results_" + std::to_string(::getpid()) + ".qvr");
      qvsample::TSampleOptions o;
      o.bResults = true;
      info() = qvsample::writeSampleContainer(at.string(), o);
      std::atexit([] {
        fs::remove(fs::temp_directory_path() / ("raysmith_results_" + std::to_string(::getpid()) + ".qvr"));
      });
      return at.string();
    }();
    return p;
  }
  static qvsample::TSampleInfo& info() {
    static qvsample::TSampleInfo i;
    return i;
  }
  QVMemIniFile& header() { return rd.rGetHeader(); }
  // Mean over the C planes of a LID at gamma index g (the emitter is rotationally symmetric).
  static double mean(const Gyra::TLvkData& lvk, int g) {
    double s = 0;
    for (int c = 0; c < lvk.iGetMc(); ++c) s += lvk.dGetLichtstaerke(c, g);
    return s / lvk.iGetMc();
  }

  const qvsample::TSampleOptions o{};
  const double i0 = 1000 / M_PI;  // cd per 1000 lm of a Lambertian at gamma 0
  const double e0 = o.dLichtstrom / M_PI / (o.dPhotoRadius * o.dPhotoRadius);  // lx at the photometer
  Gyra::TImageRayFileRead rd;
};

// The photometer LID and the LID the camera's rays give agree within the binning noise
// of the rays (the cosine test's 5 % of I(0)); the camera-photometer LID agrees with the
// photometer within the scatter of both; the camera flux is the sum of the image fluxes.
TEST_F(SampleResults, PhotometerAndCameraLidsOfTheEmitterAgree) {
  try {
    Gyra::TLvkData photo, camPhoto;
    photo.vReadIni(&header(), "PhotoLvk");
    camPhoto.vReadIni(&header(), "CamPhotoLvk");
    ASSERT_EQ(photo.iGetMc(), int(360 / o.dDeltaPhi));
    ASSERT_EQ(photo.iGetNg(), int(180 / o.dDeltaTheta) + 1);
    ASSERT_EQ(camPhoto.iGetMc(), photo.iGetMc());
    ASSERT_EQ(camPhoto.iGetNg(), photo.iGetNg());
    EXPECT_NEAR(photo.dGetLichtstrom(), o.dLichtstrom, 0.01 * o.dLichtstrom);
    EXPECT_NEAR(header().dReadFloat("Lvk", "Kameralichtstrom", 0), info().dFlux, 1e-6 * info().dFlux);

    Gyra::TLvkData camera;
    camera.vSetLvkMeasureParam(0, true, 0, 360, o.dDeltaPhi, 0, 180, o.dDeltaTheta);
    Gyra::TRayLvkGenerator gen(&camera);
    gen.vReadConfig(&header());
    gen.vStartConversion(rd.rGetDataSize());
    for (int i = 0; i < rd.iGetNumberImages(); ++i) gen.vAppendRays(*rd.pReadImage(i));
    gen.vStopConversion();
    camera.vCalcLvk(true, 0);
    ASSERT_EQ(camera.iGetNg(), photo.iGetNg());

    for (int g = 0; g < photo.iGetNg(); ++g) {
      const double gamma = g * o.dDeltaTheta;
      EXPECT_NEAR(mean(photo, g) / i0, gamma < 90 ? std::cos(gamma * M_PI / 180) : 0.0, 0.01) << "gamma " << gamma;
      EXPECT_NEAR(mean(camera, g) / i0, mean(photo, g) / i0, 0.05) << "gamma " << gamma;
      for (int c = 0; c < photo.iGetMc(); ++c)
        EXPECT_NEAR(camPhoto.dGetLichtstaerke(c, g), photo.dGetLichtstaerke(c, g), 3.5 * o.dNoise * i0)
            << "C " << c * o.dDeltaPhi << " gamma " << gamma;
    }
  } catch (const qv::Error& e) {
    FAIL() << e.fullText();
  }
}

// The lamp is a Planckian radiator of 3000 K and 1000 lm: the integral spectrum has that
// colour temperature and flux and Planck's shape; the single spectra are its irradiance
// at the photometer, I(gamma) / r².
TEST_F(SampleResults, TheSpectraAreThoseOfThePlanckianLamp) {
  QVMemIniFile& h = header();
  const int n = h.iReadInteger("Spectral", "SamplesNumber", 0);
  ASSERT_EQ(n, 81);
  const auto list = [&](const std::string& section, const char* key) {
    std::vector<double> v;
    std::istringstream in(h.sReadString(section, key, ""));
    for (double x; in >> x;) v.push_back(x);
    return v;
  };
  const std::vector<double> wl = list("Spectral", "Wavelength");
  ASSERT_EQ(int(wl.size()), n);
  EXPECT_EQ(wl.front(), 380);
  EXPECT_EQ(wl.back(), 780);
  const std::vector<double> lamp = list("Spectral/SpectrumIntegral", "Spectrum");
  ASSERT_EQ(lamp.size(), wl.size());

  using namespace qv::color;
  double u = 0, v = 0, cct = 0, duv = 0;
  ASSERT_TRUE(bUv1960(xyzOf(wl, lamp), u, v));
  ASSERT_TRUE(bCctDuv(u, v, cct, duv));
  EXPECT_NEAR(cct, o.dKelvin, 5);
  EXPECT_NEAR(duv, 0, 1e-4);
  EXPECT_NEAR(h.dReadFloat("Spectral/SpectrumIntegral", "CCT", 0), cct, 0.5);
  EXPECT_NEAR(luminousSum(wl, lamp), o.dLichtstrom, 1e-3 * o.dLichtstrom);  // five digits stored
  EXPECT_NEAR(h.dReadFloat("Spectral/SpectrumIntegral", "LuminousFlux", 0), o.dLichtstrom, 1e-6 * o.dLichtstrom);
  EXPECT_NEAR(h.dReadFloat("Spectral/SpectrumIntegral", "CRIGeneral", 0), 100, 0.5);
  // Planck's law between two wavelengths: (λ1/λ2)^5 (e^(c2/λ1T) - 1) / (e^(c2/λ2T) - 1).
  const auto at = [&](const std::vector<double>& s, double nm) {
    return s[size_t(std::find(wl.begin(), wl.end(), nm) - wl.begin())];
  };
  const double c2 = 1.4388e-2, t = o.dKelvin;
  const double planck = std::pow(500.0 / 600.0, 5) * std::expm1(c2 / (500e-9 * t)) / std::expm1(c2 / (600e-9 * t));
  EXPECT_NEAR(at(lamp, 600) / at(lamp, 500), planck, 1e-4 * planck);

  ASSERT_EQ(h.iReadInteger("Spectral", "SpectraNumber", 0), 3);
  for (int k = 0; k < 3; ++k) {
    const std::string s = "Spectral/Spectrum" + std::to_string(k);
    SCOPED_TRACE(s);
    const double gamma = h.dReadFloat(s, "PositionGamma", -1);
    EXPECT_EQ(h.dReadFloat(s, "PositionTheta", -1), 180 - gamma);
    const std::vector<double> e = list(s, "Spectrum");
    ASSERT_EQ(e.size(), wl.size());
    const double lux = luminousSum(wl, e);
    EXPECT_NEAR(lux, e0 * std::cos(gamma * M_PI / 180), 1e-3 * e0);
    EXPECT_NEAR(h.dReadFloat(s, "TristimulusY", 0), lux, 1e-3 * e0);
    EXPECT_NEAR(h.dReadFloat(s, "CCT", 0), o.dKelvin, 5);
  }
}

// Burn-in, pole monitoring and the auxiliary devices read back through the result pages'
// readers; the photometer's illuminance at the pole is the emitter's I(0) / r² in all of
// them, the logged power is the measurement's.
TEST_F(SampleResults, BurnInPoleMonitoringAndDevicesMatchTheEmitter) {
  try {
    TBurnInData burnIn;
    burnIn.vReadIni(&header(), true);  // the parameters pass the validation
    const TBurnInData::TParam& p = burnIn.rGetParam();
    const TBurnInData::TResult& r = burnIn.rGetResult();
    EXPECT_TRUE(p.PartOfMeas);
    EXPECT_EQ(p.AxisThetaPos, 180);  // at the pole
    EXPECT_TRUE(r.CritFulFilled);
    EXPECT_GE(r.BurnInTimeS, p.MinBurnInTimeS);
    EXPECT_LE(r.BurnInTimeS, p.MaxBurnInTimeS);
    ASSERT_EQ(r.ResultData.size(), size_t(std::lround(r.BurnInTimeS / (r.BurnInTimeIntervalMs * 0.001))));
    EXPECT_LT(r.ResultData.back().Variation, p.CritValuePcnt);
    EXPECT_NEAR(r.ResultData.back().Illuminance, e0, 0.003 * e0);
    EXPECT_LT(r.ResultData.front().Illuminance, 0.96 * e0);  // the lamp warms up
    // It ends before the scan starts.
    const double start = header().dReadFloat("Allgemein", "Datum", 0) + header().dReadFloat("Allgemein", "Uhrzeit", 0);
    EXPECT_LT(r.BurnInStartTime + r.BurnInTimeS / 86400, start);
    EXPECT_GT(r.BurnInStartTime, start - 1);
    ASSERT_FALSE(r.PowerData.empty());
    EXPECT_NEAR(r.PowerData.back().Power, header().dReadFloat("Messung", "Leistung", 0), 0.01);
    ASSERT_EQ(burnIn.rGetOcxData().iGetNumberOfDevices(), 1);

    TPoleMonitoringData pole;
    pole.vReadIni(&header());
    EXPECT_EQ(pole.iCount(), int(360 / o.dDeltaPhi) + 1);
    const TPoleMonitoringData::TStatistics st = pole.tGetStatistics();
    EXPECT_NEAR(st.Mean, e0, 0.001 * e0);
    EXPECT_GT(st.StddevPcnt, 0);
    EXPECT_LT(st.MaxDeviationPcnt, 100 * o.dNoise);
    EXPECT_EQ(pole.rGetTimes().front(), start);
    EXPECT_TRUE(std::is_sorted(pole.rGetTimes().begin(), pole.rGetTimes().end()));
    EXPECT_EQ(pole.rGetPhi().back(), 360);
    // The spectrometer at gamma 0 sees what the photometer sees.
    EXPECT_NEAR(header().dReadFloat("Spectral/Spectrum0", "TristimulusY", 0), st.Mean, 0.002 * e0);

    TOcxMeasureDevicesData devices;
    devices.ReadDataFromQVL(header());
    ASSERT_EQ(devices.iGetNumberOfDevices(), 2);
    const TOcxMeasureDeviceData& supply = devices.rGetDevice(0);
    EXPECT_EQ(supply.iGetNumberOfData(), int(360 / o.dDeltaPhi));
    ASSERT_EQ(supply.iGetNumberOfResults(), 3);
    EXPECT_EQ(supply.rGetResultName(2), "Leistung [W]");
    for (int j = 0; j < supply.iGetNumberOfData(); ++j) {
      const std::vector<double>& row = supply.rGetData(j);
      EXPECT_NEAR(row[0] * row[1], row[2], 1e-5 * row[2]) << j;  // P = U I
      EXPECT_NEAR(row[2], header().dReadFloat("Messung", "Leistung", 0), 0.02 * row[2]) << j;
      EXPECT_EQ(supply.rGetPhiValues()[size_t(j)], j * o.dDeltaPhi);
    }
    EXPECT_EQ(devices.rGetDevice(1).rGetResultName(0), "Umgebungstemperatur [°C]");
  } catch (const qv::Error& e) {
    FAIL() << e.fullText();
  }
}

}  // namespace

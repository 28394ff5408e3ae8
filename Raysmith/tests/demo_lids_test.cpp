// Every LID the system writes of the demo's containers, against the emitter they are made of:
// a Lambertian disk of 1000 lm facing gamma 0, I(gamma) = 1000 lm / pi cos(gamma). One table of
// containers (the sample, the camera measurement scanned by 2.5 degrees, its supplement of the
// part round the pole, the two merged, and the sample and the supplement turned over about Y by
// the rotation) and one of the roads that write a LID of them (the LID conversion in the far
// field and at the photometer's distance, on the grid it proposes and on the 2.5 degree scans'
// own; a LID job on the proposed grid and at the photometer's distance on the 2.5 degree grid;
// the viewer's sanity check and sphere illuminance; the LIDs the rotation and the merge leave
// in the header; and the conversion's LID exported to EULUMDAT and IES, read back by readers
// written from the formats' definitions). Every cell is checked in absolute candela against
// the emitter's mean intensity over the part of the cell the scan covers, the poles and the
// last row of a partial scan included, with the bounds the demo's README states: each row's
// mean within 4 % up to 80 degrees from the emitter's axis (5 % within 5 degrees of it, at the
// pole four standard deviations of the rays round it, at most 2 %), within 5 % of I(0)
// beyond; a cell the scan does not cover holds less than 5 % of I(0); each cell within that or
// four standard deviations of its ray count.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ContainerTravel.h"
#include "DemoFolder.h"
#include "ExpertCalc.h"
#include "LidFileReaders.h"
#include "QVMemIniFile.h"
#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TFromQVRtoQVLForm.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TQVLParam.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobParam.h"
#include "TRudariridJobProcessQVL.h"
#include "FormCheck.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "qvexception.h"
#include "qvutils_files.h"

namespace fs = std::filesystem;

namespace {

constexpr double kFlux = 1000;  // the emitter's
constexpr double kI0 = kFlux / M_PI;
constexpr double kRad = M_PI / 180;
const double kRaysPerLumen = qvsample::TSampleOptions{}.dRaysPerLumen;

// A container of the demo and the part of the sphere its scan covers (gamma from .. to).
struct TContainer {
  const char* name;
  double gammaFrom, gammaTo;
  bool turnedOver;  // the emitter faces gamma 180
};

const TContainer kContainers[] = {
    {"sample", 0, 90, false},         {"M1_Kamera", 0, 90, false},       {"M1_Ergaenzung", 0, 30, false},
    {"M1_merged", 0, 90, false},      {"sample_Y180", 90, 180, true},    {"M1_Ergaenzung_Y180", 150, 180, true},
};

// A LID as absolute candela on its grid: C angles, gamma angles, the gamma step its cells span.
struct TGridLid {
  std::vector<double> c, g;
  double dg = 0;
  std::function<double(size_t i, size_t j)> cd;
};

TGridLid gridOf(const Gyra::TLvkData& lid) {
  TGridLid out{lid.rGetCAngles(), lid.rGetGammaAngles(), lid.dGetDg(), nullptr};
  const double factor = lid.dGetAbsoluteFactor();
  const Gyra::TLvkData copy = lid;
  out.cd = [copy, factor](size_t i, size_t j) { return copy.dGetLichtstaerke(int(i), int(j)) * factor; };
  return out;
}

TGridLid gridOf(const lidreaders::TPlanes& planes) {
  TGridLid out{{}, planes.g, planes.g.size() > 1 ? planes.g[1] - planes.g[0] : 0, nullptr};
  for (int k = 0; k < 24; ++k) out.c.push_back(15.0 * k);  // read round the whole circle by the file's symmetry
  out.cd = [planes, c = out.c](size_t i, size_t j) {
    std::vector<double> column;
    for (const auto& plane : planes.cd) column.push_back(plane[j]);
    return planes.between(c[i], column);
  };
  return out;
}

Gyra::TLvkData readLid(const std::string& path) {
  QVMemIniFile ini;
  ini.vReadFromIniFile(path);
  Gyra::TLvkData lid;
  lid.vReadIni(&ini, nullptr);
  EXPECT_TRUE(lid.bIsValid()) << path;
  return lid;
}

// The emitter's mean intensity over the band of gamma a..b (degrees from its axis).
double dEmitterMean(double a, double b) {
  const double lit = std::min(b, 90.0);
  const double flux = a < lit ? qvsample::dLambertPatchFlux(kFlux, a, lit, 360) : 0.0;
  return flux / (2 * M_PI * (std::cos(a * kRad) - std::cos(b * kRad)));
}

// The spread of a LID's pole from the rays round it. In the LID generator's reproducible mode
// the images of one ring of the scan (one theta range, every phi) are copies of one another
// turned by their phi, so the cap and the rows round the pole hold the sample of one image per
// ring, however many images feed them; each ring's rays count as a random sample of its image
// (the generator spreads them more evenly than that). An image (n rays, flux F) spreads them
// evenly over its patch, and each over the emitter as the camera sees it (a disk of its
// angular radius e): the share f_j that lands in annulus j round the pole (0 the cap, 1 and 2
// the rows beside it) is the disk's overlap with the annulus, averaged over the patch. The
// pole a smoothed LID states is fitted to these three: relative to the emitter it moves by
// w_j times the relative change of annulus j (the weights the fit gives the emitter's rows:
// about 0.08, 1.25 and -0.31). With the annuli's flux V_j = sum F f_j and a_j = w_j / V_j,
// each ring's rays, spread over the annuli as a multinomial sample, give
//   sigma^2 = sum over rings of F^2 / n (sum_j a_j^2 f_j - (sum_j a_j f_j)^2);
// the cap alone (the sphere illuminance, which is not smoothed) with w = (1, 0, 0). The near
// field draws the emitter's disk smaller (0.83 of it at 3 m), which narrows the spread: the
// far field's disk is taken for both.
struct TRing {
  double from, to, flux;  // degrees from the emitter's axis; lm of one image
  uint32_t rays;          // the fewest of its images
};

// The angle of theta t from the emitter's axis (theta 180, or 0 when the container is turned).
double dFromAxis(double t, bool turnedOver) {
  double d = std::fmod(std::fabs(t - (turnedOver ? 0.0 : 180.0)), 360.0);
  return std::min(d, 360 - d);
}

std::vector<TRing> ringsOf(const std::string& file, bool turnedOver, double within) {
  Gyra::TImageRayFileRead rd;
  rd.vOpen(file.c_str(), false, false);
  std::map<long, TRing> rings;
  for (int i = 0; i < rd.iGetNumberImages(); ++i) {
    const Gyra::TImageRayData& image = *rd.pReadImage(i);
    const double a = dFromAxis(image.dGetThetaMin(), turnedOver), b = dFromAxis(image.dGetThetaMax(), turnedOver);
    if (std::min(a, b) >= within) continue;
    const TRing ring{std::min(a, b), std::max(a, b), image.dGetLightFluxPerImage(), image.ulGetRayCount()};
    auto [at, made] = rings.try_emplace(std::lround(ring.from * 1000), ring);
    if (!made) at->second.rays = std::min(at->second.rays, ring.rays);
  }
  std::vector<TRing> out;
  for (const auto& [from, ring] : rings) out.push_back(ring);
  return out;
}

// The share of a ring's rays that lands within c degrees of the axis (flat near the pole).
double dShareWithin(const TRing& ring, double e, double c) {
  // The part of the emitter's disk round a direction s from the axis that lies within c of it.
  const auto overlap = [e, c](double s) {
    if (s >= e + c) return 0.0;
    if (s <= std::fabs(c - e)) return M_PI * std::pow(std::min(e, c), 2);
    const double x = (s * s + e * e - c * c) / (2 * s * e), y = (s * s + c * c - e * e) / (2 * s * c);
    return e * e * std::acos(x) + c * c * std::acos(y) -
           0.5 * std::sqrt((-s + e + c) * (s + e - c) * (s - e + c) * (s + e + c));
  };
  constexpr int kSteps = 400;
  double share = 0;
  for (int k = 0; k < kSteps; ++k) {
    const double s = ring.from + (k + 0.5) / kSteps * (ring.to - ring.from);
    share += 2 * s * (ring.to - ring.from) / kSteps / (ring.to * ring.to - ring.from * ring.from) *
             overlap(s) / (M_PI * e * e);
  }
  return share;
}

// The weights the smoothing's pole fit gives the cap and the two rows beside it: the pole's
// relative answer to each moved by 1 % on a LID of the emitter.
std::array<double, 3> fitWeights(double dc, double dg) {
  const auto pole = [dc, dg](int row, double by) {
    Gyra::TLvkData lid;
    lid.vSetLvkMeasureParam(0, true, 0, 360, dc, 0, 180, dg);
    for (int c = 0; c < lid.iGetMc(); ++c)
      for (int g = 0; g < lid.iGetNg(); ++g)
        lid.vSetLichtstaerke(c, g, (g * dg < 90 ? kI0 * std::cos(g * dg * kRad) : 0.0) * (g == row ? 1 + by : 1));
    lid.vCalcValidLidRange();
    EXPECT_TRUE(lid.vKamera_LvkSmooth_PolynomPole(true));
    return lid.dGetLichtstaerke(0, 0);
  };
  const double base = pole(-1, 0);
  std::array<double, 3> w{};
  for (int j = 0; j < 3; ++j) w[size_t(j)] = (pole(j, 0.01) / base - 1) / 0.01;
  return w;
}

// The emitter's angular radius as the camera sees it (degrees): where a ring's rays reach.
double dEmitterRadius() {
  const qvsample::TSampleOptions o;
  return std::atan(o.dEmitterPixels / o.dFocalPixels) / kRad;
}

// The relative spread of the pole of a LID on a grid of dg that the rings feed; w as above.
double dPoleSpread(const std::vector<TRing>& rings, double dg, const std::array<double, 3>& w) {
  const double e = dEmitterRadius();
  const double edge[4] = {0, dg / 2, 1.5 * dg, 2.5 * dg};
  std::vector<std::array<double, 3>> f(rings.size());
  std::array<double, 3> V{};
  for (size_t r = 0; r < rings.size(); ++r)
    for (size_t j = 0; j < 3; ++j) {
      f[r][j] = dShareWithin(rings[r], e, edge[j + 1]) - dShareWithin(rings[r], e, edge[j]);
      V[j] += rings[r].flux * f[r][j];
    }
  double variance = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    double s1 = 0, s2 = 0;
    for (size_t j = 0; j < 3; ++j) {
      const double a = V[j] > 0 ? w[j] / V[j] : 0.0;
      s1 += a * f[r][j];
      s2 += a * a * f[r][j];
    }
    variance += rings[r].flux * rings[r].flux / rings[r].rays * (s2 - s1 * s1);
  }
  return std::sqrt(variance);
}

// Every cell of the LID against the emitter as the table's header says: each row's mean over
// its C planes within the README's bound (at the pole four of the spreads above: poleSpread,
// relative), each cell within it or within four standard deviations of its ray count as if its
// rays fell at random (rays per lumen as the demo has them), whichever is wider.
void vExpectTheEmitter(const TGridLid& lid, const TContainer& k, const std::string& what, double poleSpread) {
  ASSERT_GT(lid.c.size(), 0u) << what;
  ASSERT_GT(lid.g.size(), 2u) << what;
  const double dc = 360.0 / double(lid.c.size());
  for (size_t j = 0; j < lid.g.size(); ++j) {
    const double gamma = lid.g[j];
    double lo = gamma - lid.dg / 2, hi = gamma + lid.dg / 2;
    const bool pole = !(lo > 0 && hi < 180);
    if (pole) {
      lo = gamma < 90 ? 0 : 180 - lid.dg / 2;
      hi = gamma < 90 ? lid.dg / 2 : 180;
    }
    const double a = std::max(lo, k.gammaFrom), b = std::min(hi, k.gammaTo);
    const bool covered = b > a + 1e-9;
    // Degrees from the emitter's axis.
    const double fa = k.turnedOver ? 180 - b : a, fb = k.turnedOver ? 180 - a : b;
    const double face = k.turnedOver ? 180 - gamma : gamma;
    const double expected = covered ? dEmitterMean(fa, fb) : 0.0;
    const double bound = !covered       ? 0.05 * kI0
                         : pole           ? 4 * poleSpread * expected
                         : face <= 5 + 1e-9 ? 0.05 * expected
                         : face <= 80 + 1e-9 ? 0.04 * expected
                                           : 0.05 * kI0;
    const double cellFlux = expected * dc * kRad * (std::cos(fa * kRad) - std::cos(fb * kRad));
    const double spread = covered ? 4 * expected / std::sqrt(std::max(1.0, cellFlux * kRaysPerLumen)) : 0.0;
    double mean = 0;
    int off = 0;
    size_t worst = 0;
    for (size_t i = 0; i < lid.c.size(); ++i) {
      const double v = lid.cd(i, j);
      mean += v / double(lid.c.size());
      if (std::fabs(v - expected) <= std::max(bound, spread)) continue;
      if (off++ == 0 || std::fabs(v - expected) > std::fabs(lid.cd(worst, j) - expected)) worst = i;
    }
    EXPECT_NEAR(mean, expected, bound) << what << ": the mean of the row at gamma " << gamma
                                       << (covered ? "" : " (which the scan does not cover)");
    if (off)
      ADD_FAILURE() << what << ": gamma " << gamma << ": " << off << " of " << lid.c.size() << " cells off, C "
                    << lid.c[worst] << " " << lid.cd(worst, j) << " cd where the emitter has " << expected << " +- "
                    << std::max(bound, spread);
  }
}

// The roads that write a LID.
enum class ERoad { Conversion, Job, SanityCheck, Sphere, StoredAfterRotationOrMerge, Eulumdat, Ies };

// A road with the settings its user gives: the near field's radius (0: far field) and the gamma
// step (0: the one proposed, the stored LID's). A step finer than a container's scan is left
// out for it: the dialog says its rows come out uneven.
struct TRoad {
  const char* name;
  ERoad kind;
  double nearField = 0, dg = 0;
};

class DemoLids : public ::testing::TestWithParam<TRoad>, protected demotest::TDemoFolder {
 protected:
  void SetUp() override {
    vWriteDemo();
    qvrayfile::vInstallRayEntries();
    ASSERT_EQ(ulQVRAYFILE_Init(&t, 420), 0u);
    const fs::path project = folder / qvsample::kDemoProjectFolder / qvsample::kDemoProjectName;
    files["sample"] = sample();
    for (const char* name : {qvsample::kDemoCameraMeasurement, qvsample::kDemoSupplementMeasurement,
                             qvsample::kDemoMergedMeasurement})
      files[name] = (project / (std::string(name) + ".qvr")).string();
    // The rotation tool's turn over about Y, of the sample and of the supplement.
    for (const char* name : {"sample", "M1_Ergaenzung"}) {
      const std::string turned = (folder / (std::string(name) + "_Y180.qvr")).string();
      QVRHANDLE h = 0;
      ASSERT_EQ(t.ulCreateHandle(&h), 0u);
      ASSERT_EQ(t.ulOpenFile(h, files[name].c_str()), 0u);
      ASSERT_EQ(t.ulSaveFileRotatedY180(h, turned.c_str(), 0), 0u) << qvr::sLibraryError(t);
      t.ulDeleteHandle(&h);
      files[std::string(name) + "_Y180"] = turned;
    }
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    qv::deleteError();
  }

  // The grid the LID conversion and the job editor propose: the stored LID's, not finer than the
  // scan (a merged-in measurement's step included).
  static void vProposedGrid(const QVMemIniFile& h, double& dc, double& dg) {
    const Gyra::TScanSteps scan = Gyra::scanStepsOf(h);
    dc = TQVLParam::dProposeDc(h.dReadFloat("Lvk", "Dc", 0), scan.dPhi);
    dg = TQVLParam::dProposeDg(h.dReadFloat("Lvk", "Dg", 0), scan.dTheta);
  }

  // The LID conversion dialog on the container, as the user starts it: the proposed grid, or
  // the road's gamma step and near field typed in.
  std::string convert(const std::string& file, const std::string& dest, const TRoad& road) {
    Gyra::TImageRayFileRead reader;
    reader.vOpen(file.c_str(), true, false);
    TFromQVRtoQVLForm d(nullptr, &reader);
    double dc = 0, dg = 0;
    vProposedGrid(reader.rGetHeader(), dc, dg);
    EXPECT_EQ(d.deDc->Value(), dc);
    EXPECT_EQ(d.deDg->Value(), dg);
    if (road.dg > 0 || road.nearField > 0) d.show();
    if (road.dg > 0) {
      qvtest::vTypeKeys(*d.deDg, QString::number(road.dg).replace('.', ','));
      EXPECT_EQ(d.deDg->Value(), road.dg);
    }
    if (road.nearField > 0) {
      if (!d.cbNearFieldLid->isChecked()) d.cbNearFieldLid->click();
      qvtest::vTypeKeys(*d.edNFRadius, QString::number(road.nearField).replace('.', ','));
    }
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest);
    d.btStart->click();
    EXPECT_EQ(d.iGetState(), TFromQVRtoQVLForm::stFinished);
    return dest;
  }

  std::string job(const std::string& file, const std::string& dest, const TRoad& road) {
    QVMemIniFile header;
    {
      Gyra::TImageRayFileRead reader;
      reader.vOpen(file.c_str(), false, false);
      header = reader.rGetHeader();
    }
    TRayTracerListParam tracers;
    tracers.iLoad(nullptr, nullptr, nullptr, false);
    TRudariridJobParam j;
    j.vSetPrjPath((folder.string() + "/").c_str());
    j.vSetRayTracerList(&tracers);
    TRudariridJobEntry e;
    e.vSetParam(file.c_str(), 1, "");
    j.vSetJobEntry(e);
    j.vSetDestFile(dest.c_str());
    double dc = 0, dg = 0;
    vProposedGrid(header, dc, dg);
    j.rGetQVLParam().vSetDc(dc);
    j.rGetQVLParam().vSetDg(road.dg > 0 ? road.dg : dg);
    j.rGetQVLParam().vSetNearFieldParam(road.nearField > 0, road.nearField > 0 ? road.nearField : 1.0);
    TRudariridJobProcessQVL thread(j, ptJobList, TMergeParam());
    thread.vInit();
    thread.vStartProcess(true);
    EXPECT_TRUE(thread.bWaitUntilFinished(std::chrono::seconds(120)));
    EXPECT_FALSE(thread.bIsError()) << thread.sGetErrorText();
    return dest;
  }

  // A container opened through the container library, with its scan's steps.
  struct TOpened {
    const QVRAYFILE_FUNC& t;
    QVRHANDLE h = 0;
    float dTheta = 0, dPhi = 0;
    TOpened(const QVRAYFILE_FUNC& table, const std::string& file) : t(table) {
      EXPECT_EQ(t.ulCreateHandle(&h), 0u);
      EXPECT_EQ(t.ulOpenFile(h, file.c_str()), 0u);
      EXPECT_EQ(t.ulGetScanGrid(h, nullptr, nullptr, &dTheta, nullptr, nullptr, &dPhi), 0u);
    }
    ~TOpened() { t.ulDeleteHandle(&h); }
  };

  // The viewer's sanity check: the LID recalculated from the rays on the scan's grid at the
  // photometer's distance, written as its LID file.
  std::string sanity(const std::string& file, const std::string& dest) {
    const TOpened c(t, file);
    EXPECT_EQ(t.ulLidSetResolution(c.h, c.dPhi, c.dTheta), 0u);
    EXPECT_EQ(t.ulLidSetNearField(c.h, float(qvr::dPhotoRadius(t, c.h)), 1), 0u);
    EXPECT_EQ(t.ulLidStart(c.h), 0u);
    for (uint8_t running = 1; running;) {
      EXPECT_EQ(t.ulLidIsRunning(c.h, &running), 0u);
      if (running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(qvr::sLibraryError(t), "");
    qvr::vWriteNearFieldLid(t, c.h, dest);
    return dest;
  }

  // The viewer's sphere illuminance at the photometer's distance on the scan's grid; its LID file.
  std::string sphere(const std::string& file, const std::string& dest) {
    const TOpened c(t, file);
    const qvr::TSphereResult r = qvr::vCalcIlluminanceSphere(t, c.h, qvr::dPhotoRadius(t, c.h), c.dPhi, c.dTheta, dest);
    // The flux it states is the flux of the rays that reached the sphere, all the container's.
    const std::string qvl = qvr::sReplaceExtension(dest, ".qvl");
    float photometer = 0;
    EXPECT_EQ(t.ulGetFluxes(c.h, &photometer, nullptr, nullptr), 0u);
    EXPECT_NEAR(readLid(qvl).dGetLichtstrom(), r.dHitFlux, 1e-9 * r.dHitFlux) << qvl;
    EXPECT_NEAR(r.dHitFlux, photometer, 1e-4 * photometer) << qvl;
    return qvl;
  }

  // The conversion's LID exported as the result window saves it.
  std::string exported(const std::string& file, const std::string& dest) {
    const std::string qvl = convert(file, qvr::sReplaceExtension(dest, ".qvl"), GetParam());
    void* lid = nullptr;
    EXPECT_EQ(ulLid_CreateHandle(&lid), 0u);
    EXPECT_EQ(ulLid_ReadFile(lid, qvl.c_str(), 0), 0u);
    EXPECT_EQ(ulLid_WriteFile(lid, dest.c_str(), 0), 0u);
    ulLid_DeleteHandle(&lid);
    return dest;
  }

  QVRAYFILE_FUNC t{};
  std::map<std::string, std::string> files;
};

TEST_P(DemoLids, EveryCellTheScanCoversHoldsTheEmitter) {
  const TRoad& road = GetParam();
  try {
    for (const TContainer& k : kContainers) {
      const std::string file = files.at(k.name);
      if (road.dg > 0) {
        Gyra::TImageRayFileRead reader;
        reader.vOpen(file.c_str(), false, false);
        if (TQVLParam::bFinerThanScan(road.dg, Gyra::scanStepsOf(reader.rGetHeader()).dTheta)) continue;
      }
      const std::string out = (qvtest::testDir() / k.name).string();
      TGridLid lid;
      switch (road.kind) {
        case ERoad::Conversion: lid = gridOf(readLid(convert(file, out + ".qvl", road))); break;
        case ERoad::Job: lid = gridOf(readLid(job(file, out + ".qvl", road))); break;
        case ERoad::SanityCheck: lid = gridOf(readLid(sanity(file, out + "_sanity_check.qvl"))); break;
        case ERoad::Sphere: lid = gridOf(readLid(sphere(file, out + "_sphere.pf"))); break;
        case ERoad::StoredAfterRotationOrMerge: {
          // What the rotation and the merge leave in the header of the containers they write.
          if (std::string(k.name).find("_Y180") == std::string::npos && std::string(k.name) != "M1_merged") continue;
          Gyra::TImageRayFileRead reader;
          reader.vOpen(file.c_str(), false, false);
          Gyra::TLvkData stored;
          stored.vReadIni(&reader.rGetHeader(), nullptr);
          lid = gridOf(stored);
          break;
        }
        case ERoad::Eulumdat: lid = gridOf(lidreaders::readLdt(exported(file, out + ".ldt")).planes); break;
        case ERoad::Ies: lid = gridOf(lidreaders::readIes(exported(file, out + ".ies")).planes); break;
      }
      const std::string what = road.name + std::string(" of ") + file;
      ASSERT_GT(lid.c.size(), 0u) << what;
      // The sphere illuminance's pole is its cap; every other road's the smoothing's fit.
      const std::array<double, 3> weights =
          road.kind == ERoad::Sphere ? std::array<double, 3>{1, 0, 0} : fitWeights(360.0 / double(lid.c.size()), lid.dg);
      const double spread =
          dPoleSpread(ringsOf(file, k.turnedOver, 2.5 * lid.dg + dEmitterRadius()), lid.dg, weights);
      EXPECT_LE(4 * spread, 0.02) << what << ": the demo's rays round the pole hold it to 2 %";
      vExpectTheEmitter(lid, k, what, spread);
    }
  } catch (const qv::Error& e) {
    FAIL() << e.fullText();
  }
}

// The photometer's distance of the demo, where the sanity check puts its near field.
const double kPhotometer = qvsample::TSampleOptions{}.dPhotoRadius;

const TRoad kRoads[] = {
    {"Conversion", ERoad::Conversion},
    {"ConversionDg2_5", ERoad::Conversion, 0, 2.5},
    {"ConversionNearField", ERoad::Conversion, kPhotometer},
    {"ConversionNearFieldDg2_5", ERoad::Conversion, kPhotometer, 2.5},
    {"LidJob", ERoad::Job},
    {"LidJobNearFieldDg2_5", ERoad::Job, kPhotometer, 2.5},
    {"SanityCheck", ERoad::SanityCheck},
    {"SphereIlluminance", ERoad::Sphere},
    {"RotationAndMerge", ERoad::StoredAfterRotationOrMerge},
    {"Eulumdat", ERoad::Eulumdat},
    {"Ies", ERoad::Ies},
};

INSTANTIATE_TEST_SUITE_P(Roads, DemoLids, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<TRoad>& p) { return std::string(p.param.name); });

}  // namespace

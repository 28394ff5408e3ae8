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
// mean within 4 % up to 80 degrees from the emitter's axis (5 % within 5 degrees of it, 8 % at
// the pole), within 5 % of I(0) beyond; a cell the scan does not cover holds less than 5 % of
// I(0); each cell within that or four standard deviations of its ray count.
#include <gtest/gtest.h>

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

// Every cell of the LID against the emitter as the table's header says: each row's mean over
// its C planes within the README's bound, each cell within it or within four standard
// deviations of its ray count as if its rays fell at random (rays per lumen as the demo has
// them), whichever is wider.
void vExpectTheEmitter(const TGridLid& lid, const TContainer& k, const std::string& what) {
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
                         : pole           ? 0.08 * expected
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
      vExpectTheEmitter(lid, k, road.name + std::string(" of ") + file);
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

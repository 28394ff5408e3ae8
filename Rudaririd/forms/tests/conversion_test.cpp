// The single-conversion dialogs driven as a user does: fields set, Start clicked, the save
// dialog and the questions answered through the answer seam, the written file read back
// through its format's own reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <type_traits>

#include "AccessLevel.h"
#include "ChildProcess.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "RandomRayFile.h"
#include "SampleData.h"
#include "SpecialFiles.h"
#include "TDoubleEdit.h"
#include "TFromQVRtoForms.h"
#include "TFromQVRtoQVLForm.h"
#include "TFromToLogfile.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TRayFile.h"
#include "TRayFileStream.h"
#include "TRayFormatGenerators.h"
#include "TRayFormatParam.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

#ifndef DUMMY_TRACER
#define DUMMY_TRACER PASS_TRACER  // subset builds without the plug-in folders
#endif

namespace fs = std::filesystem;
using TForm = TFromQVRtoRayFileForm;

namespace {

struct TMemberCase {
  const char* name;
  std::function<std::unique_ptr<TForm>(Gyra::TImageRayFileRead*)> make;
  bool spectral;
};

const std::vector<TMemberCase>& members() {
  static const std::vector<TMemberCase> all = {
      {"ASAP", [](auto* r) { return std::make_unique<TFromQVRtoASAPForm>(nullptr, r); }, false},
      {"LightTools", [](auto* r) { return std::make_unique<TFromQVRtoLightToolsForm>(nullptr, 8192, r); }, true},
      {"TracePro", [](auto* r) { return std::make_unique<TFromQVRtoTraceProForm>(nullptr, r); }, true},
      {"Speos", [](auto* r) { return std::make_unique<TFromQVRtoSpeosForm>(nullptr, r); }, true},
      {"Zemax", [](auto* r) { return std::make_unique<TFromQVRtoZemaxForm>(nullptr, r); }, true},
      {"SimuLux", [](auto* r) { return std::make_unique<TFromQVRtoSimuluxForm>(nullptr, r); }, false},
      {"LucidShape", [](auto* r) { return std::make_unique<TFromQVRtoLucidShapeForm>(nullptr, r); }, true},
      {"TM-25", [](auto* r) { return std::make_unique<TFromQVRtoTM25Form>(nullptr, r); }, true},
      {"Photopia", [](auto* r) { return std::make_unique<TFromQVRtoPhotopiaForm>(nullptr, r); }, false},
  };
  return all;
}

const TMemberCase& member(const char* name) {
  for (const TMemberCase& m : members())
    if (std::string(m.name) == name) return m;
  throw std::runtime_error(name);
}

struct TReadBack {
  uint32_t count = 0;
  double flux = 0;     // as the header states it (radiant in radiometric files)
  double raySum = 0;   // of the rays' amplitudes
  bool radiometric = false;
  std::vector<TRayFile::TRayWavelength> rays;
};

TReadBack readBack(const TForm& form, const std::string& path) {
  std::unique_ptr<TRayFile> f = form.rGetMember().makeFile(path);
  TReadBack r;
  f->ucStartRead();
  r.count = f->ulGetRayNumber();
  r.flux = f->dGetFlux();
  r.radiometric = f->bIsRadiomMode();
  TRayFile::TRayWavelength ray{};
  while (f->iReadRay(ray) == 0) {
    r.rays.push_back(ray);
    r.raySum += ray.amplitude;
  }
  f->vStopRead();
  return r;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Every file of a folder (hidden scratch files too) with its bytes.
std::map<std::string, std::string> folderBytes(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = readBytes(e.path().string());
  return files;
}

// The names of the files that came, went or changed their bytes between two such pictures.
std::set<std::string> changedFiles(const std::map<std::string, std::string>& before,
                                   const std::map<std::string, std::string>& after) {
  std::set<std::string> changed;
  for (const auto& [name, bytes] : before)
    if (auto it = after.find(name); it == after.end() || it->second != bytes) changed.insert(name);
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) changed.insert(name);
  return changed;
}

class ConversionForms : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
    dir = qvtest::testDir();
    fs::create_directories(dir / "out");
    container = (dir / qvsample::kSampleName).string();
    qvsample::writeSampleContainer(container);
    config = qvsample::writeDemoConfiguration(dir.string(), container);
    vSetTracer({});
    reader.vOpen(container.c_str(), true, true);
  }
  void TearDown() override { TLanguage::setDeutsch(); }

  // The configuration's one tracer, with parameters of the test tracer when given.
  void vSetTracer(const std::vector<std::pair<std::string, std::string>>& params) {
    QVMemIniFile ini(config);
    ini.vWriteString("RayTracer/RayTracer0", "Library", params.empty() ? DUMMY_TRACER : PASS_TRACER);
    ini.vDeleteSection("RayTracer/RayTracer0/Param");
    for (const auto& [key, value] : params) ini.vWriteString("RayTracer/RayTracer0/Param", key, value);
    ini.vOverwriteFile(config);
    getGyraGlobalConfig().Init(config);
  }
  std::string out(const std::string& name) const { return (dir / "out" / name).string(); }
  // Sets the target values as a user types them.
  static void vSetTarget(TForm& f, double rays, double flux) {
    f.deStrahlenanzahl->SetValue(rays);
    f.deZiellichtstrom->SetValue(flux);
  }
  // A Start that chooses target; extra expectations follow the save dialog.
  static void vStart(TForm& f, const std::string& target,
                     const std::function<void(vcl::TScriptedAnswers&)>& more = {}) {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target);
    if (more) more(answers);
    f.btStart->click();
  }
  // Does `act` at the first message pump at which `when` holds (of either kind of dialog).
  template <class F>
  static void vOnceWhen(F& f, const std::type_identity_t<std::function<bool(F&)>>& when,
                        const std::type_identity_t<std::function<void(F&)>>& act) {
    auto* timer = new QTimer(&f);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, &f, [&f, timer, when, act] {
      if (!when(f)) return;
      timer->stop();
      act(f);
    });
    timer->start();
  }
  // Does `act` at the first message pump in the given state.
  static void vWhen(TForm& f, int state, const std::function<void(TForm&)>& act) {
    vOnceWhen(f, [state](TForm& g) { return g.iGetState() == state; }, act);
  }
  // Clicks Cancel at the first message pump in the given state.
  static void vCancelWhen(TForm& f, int state) {
    vWhen(f, state, [](TForm& form) { form.btCancel->click(); });
  }

  fs::path dir;
  std::string container, config;
  Gyra::TImageRayFileRead reader;
};

TEST_F(ConversionForms, EachFormatConvertsTheOpenContainerAndLogsBesideIt) {
  for (const TMemberCase& m : members()) {
    SCOPED_TRACE(m.name);
    auto f = m.make(&reader);
    EXPECT_EQ(f->iGetState(), TForm::kReady);
    EXPECT_EQ(f->paStatus->text().toStdString(), "Bereit zur Konvertierung");
    EXPECT_EQ(f->edQuellDatei->text().toStdString(), container);
    EXPECT_EQ(f->edQuellStrahlenzahl->text().toLongLong(), reader.llGetNumberRays());
    EXPECT_NEAR(f->deZiellichtstrom->Value(), 1000.0, 1e-3);  // the source flux
    EXPECT_FALSE(f->cbUseQVRGeometryData->isEnabled());  // the sample names no geometry
    EXPECT_EQ(f->cbSpectrumUsed != nullptr, m.spectral);
    vSetTarget(*f, 3000, 500);
    const std::string target = out(std::string("lamp.") + f->rGetMember().extension);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target);
    f->btStart->click();
    // The first Start proposes the local time as twelve digits.
    EXPECT_TRUE(std::regex_match(answers.rLastFileRequest().sFileName, std::regex("[0-9]{12}")))
        << answers.rLastFileRequest().sFileName;
    EXPECT_EQ(answers.rLastFileRequest().sDefaultExt, f->rGetMember().extension);
    EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
    EXPECT_EQ(f->iGetState(), TForm::kFinished);
    EXPECT_EQ(f->edZielDatei->text().toStdString(), target);
    EXPECT_EQ(f->ProgressBar1->value(), 100);
    EXPECT_EQ(f->edProgress->text().toStdString(), "100,0 %");  // the German screen's sign
    const TReadBack r = readBack(*f, target);
    EXPECT_EQ(r.count, 3000u);
    EXPECT_EQ(r.rays.size(), 3000u);
    // Speos files are radiometric: constant-amplitude rays read back in watts of 555 nm.
    const double want = std::string(m.name) == "Speos" ? 500.0 / 683.0 : 500.0;
    EXPECT_NEAR(r.raySum, want, 1e-3 * want);
    if (std::string(m.name) != "SimuLux") {  // SimuLux states none
      EXPECT_NEAR(r.flux, want, 1e-3 * want);
    }
    EXPECT_EQ(f->edStrahlenzahl->text().toInt(), 3000);
    const std::string log = TFromToLogfile::_sCreateLogFilename(target);
    EXPECT_NE(readBytes(log).find("lamp."), std::string::npos);
    fs::remove(target);
    fs::remove(log);
  }
}

TEST_F(ConversionForms, SpectralMembersWriteAWavelengthPerRayAndTheRadiantFlux) {
  // A flat spectrum 550 .. 560 nm: W/lm = 1 / (683 * mean ybar), ybar about 0.995 there.
  const std::string spec = (dir / "flat.qvl").string();
  std::ofstream(spec) << "[Spectral]\nSpectraNumber=1\nSamplesNumber=11\nWavelengthBegin=550\nWavelengthDelta=1\n"
                         "[Spectral/Spectrum0]\nSpectrum=1 1 1 1 1 1 1 1 1 1 1\n";
  const double wattsPerLumen = 1.0 / (683.0 * 0.9949);
  for (const TMemberCase& m : members()) {
    if (!m.spectral) continue;
    SCOPED_TRACE(m.name);
    auto f = m.make(&reader);
    EXPECT_FALSE(f->btSpectrumLoad->isEnabled());
    f->cbSpectrumUsed->click();
    EXPECT_TRUE(f->btSpectrumLoad->isEnabled());
    {
      vcl::TScriptedAnswers answers;
      answers.expectOpenFile(spec);
      f->btSpectrumLoad->click();
    }
    EXPECT_EQ(f->edSpectrumName->text().toStdString(), spec);
    vSetTarget(*f, 2000, 500);
    const std::string target = out(std::string("spec.") + f->rGetMember().extension);
    vStart(*f, target);
    ASSERT_EQ(f->iGetState(), TForm::kFinished);
    const TReadBack r = readBack(*f, target);
    ASSERT_EQ(r.rays.size(), 2000u);
    int outside = 0;  // each sample stands for its 1-nm bin
    for (const auto& ray : r.rays) outside += ray.wavelength < 549.5f || ray.wavelength > 560.5f;
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(r.radiometric);
    EXPECT_NEAR(r.flux, 500.0 * wattsPerLumen, 500.0 * wattsPerLumen * 0.01);
    // The log beside the target names the spectrum.
    EXPECT_NE(readBytes(TFromToLogfile::_sCreateLogFilename(target)).find("flat.qvl"), std::string::npos);
  }
}

// A confirmed cancel leaves nothing and an earlier file as it was; every member may then start
// again, and the next Start converts. (Six members greyed Start after a cancel: the dialog had
// to be closed and opened again.)
TEST_F(ConversionForms, CancelConfirmedLeavesNothingAndAnOverwrittenFileKeepsItsBytes) {
  for (const TMemberCase& m : members()) {
    SCOPED_TRACE(m.name);
    auto f = m.make(&reader);
    vSetTarget(*f, 3000, 500);
    const std::string target = out(std::string("old.") + f->rGetMember().extension);
    std::ofstream(target, std::ios::binary) << "old bytes";
    const auto before = filesIn(dir / "out");
    vCancelWhen(*f, TForm::kConverting);
    vStart(*f, target, [](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", vcl::IDYES); });
    EXPECT_EQ(f->iGetState(), TForm::kCancelled);
    EXPECT_EQ(f->paStatus->text().toStdString(), "Die Konvertierung wurde abgebrochen");
    EXPECT_EQ(readBytes(target), "old bytes");
    EXPECT_EQ(filesIn(dir / "out"), before);  // no log, no temporary file
    EXPECT_TRUE(f->btStart->isEnabled());
    EXPECT_TRUE(f->btClose->isEnabled());
    EXPECT_FALSE(f->btCancel->isEnabled());
    vStart(*f, target, [](vcl::TScriptedAnswers&) {});
    EXPECT_EQ(f->iGetState(), TForm::kFinished);
    EXPECT_EQ(readBack(*f, target).count, 3000u);
    fs::remove(target);
    fs::remove(TFromToLogfile::_sCreateLogFilename(target));
  }
}

TEST_F(ConversionForms, CancelAnsweredNoGoesOnToAFinishedFile) {
  auto f = member("ASAP").make(&reader);
  vSetTarget(*f, 3000, 500);
  const std::string target = out("goes-on.dis");
  vCancelWhen(*f, TForm::kConverting);
  vStart(*f, target, [](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", vcl::IDNO); });
  EXPECT_EQ(f->iGetState(), TForm::kFinished);
  EXPECT_EQ(readBack(*f, target).count, 3000u);
  EXPECT_TRUE(fs::exists(TFromToLogfile::_sCreateLogFilename(target)));
}

// A run cancelled before its first report shows nothing of the finished run before it: no
// 100 %, no ray count or flux, no end time.
TEST_F(ConversionForms, ACancelledRunShowsNothingOfTheRunBefore) {
  auto f = member("ASAP").make(&reader);
  vSetTarget(*f, 3000, 500);
  vStart(*f, out("first.dis"));
  ASSERT_EQ(f->iGetState(), TForm::kFinished);
  ASSERT_EQ(f->edProgress->text().toStdString(), "100,0 %");
  ASSERT_EQ(f->edStrahlenzahl->text().toStdString(), "3000");
  vCancelWhen(*f, TForm::kConverting);
  vStart(*f, out("second.dis"), [](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", vcl::IDYES); });
  ASSERT_EQ(f->iGetState(), TForm::kCancelled);
  for (QLineEdit* e : {f->edProgress, f->edEnde, f->edStrahlenzahl, f->edLichtstrom})
    EXPECT_EQ(e->text().toStdString(), "") << e->objectName().toStdString();
  EXPECT_EQ(f->ProgressBar1->value(), 0);
}

TEST_F(ConversionForms, ShuffledFileTakesTheTargetNameAndNoTemporaryStays) {
  auto plain = member("ASAP").make(&reader);
  vSetTarget(*plain, 3000, 500);
  vStart(*plain, out("plain.dis"));
  auto f = member("ASAP").make(&reader);
  vSetTarget(*f, 3000, 500);
  f->cbRandomization->setChecked(true);
  vStart(*f, out("lamp.dis"));
  ASSERT_EQ(f->iGetState(), TForm::kFinished);
  const TReadBack a = readBack(*f, out("plain.dis")), b = readBack(*f, out("lamp.dis"));
  ASSERT_EQ(b.rays.size(), a.rays.size());
  auto key = [](const TRayFile::TRayWavelength& r) { return std::tuple(r.x, r.y, r.z, r.dx, r.dy, r.dz); };
  std::multiset<std::tuple<float, float, float, float, float, float>> sa, sb;
  size_t samePlace = 0;
  for (size_t i = 0; i < a.rays.size(); ++i) {
    sa.insert(key(a.rays[i]));
    sb.insert(key(b.rays[i]));
    samePlace += key(a.rays[i]) == key(b.rays[i]);
  }
  EXPECT_EQ(sa, sb);                         // the same rays
  EXPECT_LT(samePlace, a.rays.size() / 10);  // in another order
  EXPECT_EQ(filesIn(dir / "out"), (std::set<std::string>{"plain.dis", "plain_dis_log.txt", "lamp.dis",
                                                          "lamp_dis_log.txt"}));
}

TEST_F(ConversionForms, CancelledShuffleKeepsTheUnshuffledFileOnlyInLightTools) {
  for (const char* name : {"LightTools", "ASAP"}) {
    SCOPED_TRACE(name);
    auto f = member(name).make(&reader);
    vSetTarget(*f, 3000, 500);
    f->cbRandomization->setChecked(true);
    f->rGetRandomRayFile().vSetProgressInterval(0);  // the shuffle reports every 1000 rays
    const std::string target = out(std::string("shuffle.") + f->rGetMember().extension);
    vCancelWhen(*f, TForm::kShuffling);
    vStart(*f, target, [](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", vcl::IDYES); });
    EXPECT_EQ(f->iGetState(), TForm::kCancelled);
    const bool keeps = std::string(name) == "LightTools";
    EXPECT_EQ(fs::exists(target), keeps);
    if (keeps) {
      EXPECT_EQ(readBack(*f, target).count, 3000u);
    }
    EXPECT_FALSE(fs::exists(TFromToLogfile::_sCreateLogFilename(target)));
    EXPECT_EQ(filesIn(dir / "out").size(), keeps ? 1u : 0u);  // no temporary file
    fs::remove(target);
  }
}

// Over an earlier target, the earlier file of its rejected rays and its earlier log, a shuffle
// that is cancelled or meets a full disk leaves every file as it was, in every member, and no
// scratch file: only the shuffled file replaces the target, and the rejected rays take their
// place with it. (The unshuffled rays used to replace the target before the shuffle, and the
// cancel or failure then removed the target by name: the folder kept neither file.) A
// LightTools shuffle cancelled keeps its unshuffled rays only where no file stood.
TEST_F(ConversionForms, AShuffleCancelledOrMeetingAFullDiskLeavesEveryEarlierFileAsItWas) {
  vSetTracer({{"lRejectEvery", "10"}});  // every tenth ray rejected, and kept beside the target
  getGyraGlobalConfig().CommonWriteBool("BasisGenerator", "SaveIgnoredRays", true);
  {
    // A LightTools shuffle cancelled where no file stood leaves the rays unshuffled there, and
    // their rejected rays beside them.
    auto f = member("LightTools").make(&reader);
    vSetTarget(*f, 3000, 500);
    f->cbRandomization->setChecked(true);
    f->rGetRandomRayFile().vSetProgressInterval(0);
    vCancelWhen(*f, TForm::kShuffling);
    vStart(*f, out("new.ray"), [](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", vcl::IDYES); });
    ASSERT_EQ(f->iGetState(), TForm::kCancelled);
    EXPECT_EQ(filesIn(dir / "out"), (std::set<std::string>{"new.ray", "new_excluded.ray"}));
    const TReadBack kept = readBack(*f, out("new.ray")), rejected = readBack(*f, out("new_excluded.ray"));
    EXPECT_EQ(kept.rays.size(), kept.count);
    EXPECT_GT(rejected.rays.size(), 0u);
    fs::remove(out("new.ray"));
    fs::remove(out("new_excluded.ray"));
  }
  {
    // Where an earlier file stands, the unshuffled rays go, and so do their rejected rays: no
    // file of theirs comes beside the earlier file as if it were its own. (The rejected rays
    // took their free name before the rays found theirs taken.)
    auto f = member("LightTools").make(&reader);
    vSetTarget(*f, 3000, 500);
    f->cbRandomization->setChecked(true);
    f->rGetRandomRayFile().vSetProgressInterval(0);
    std::ofstream(out("old.ray"), std::ios::binary) << "earlier rays";
    const auto before = folderBytes(dir / "out");
    vCancelWhen(*f, TForm::kShuffling);
    vStart(*f, out("old.ray"), [](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", vcl::IDYES); });
    ASSERT_EQ(f->iGetState(), TForm::kCancelled);
    EXPECT_EQ(changedFiles(before, folderBytes(dir / "out")), std::set<std::string>{});
    fs::remove(out("old.ray"));
  }
  qvtest::TSmallDisk disk(dir / "disk", "4m");
  for (const bool fullDisk : {false, true}) {
    if (fullDisk && !disk.bMounted()) GTEST_SKIP() << "the full-disk cases: " << disk.sWhyNot();
    const fs::path folder = fullDisk ? disk.path() : dir / "out";
    for (const TMemberCase& m : members()) {
      SCOPED_TRACE(std::string(m.name) + (fullDisk ? " full disk" : " cancelled"));
      auto f = m.make(&reader);
      vSetTarget(*f, 3000, 500);
      f->cbRandomization->setChecked(true);
      f->rGetRandomRayFile().vSetProgressInterval(0);  // the shuffle reports every 1000 rays
      const std::string ext = f->rGetMember().extension;
      const std::string target = (folder / ("old." + ext)).string();
      std::ofstream(target, std::ios::binary) << "earlier rays";
      std::ofstream(folder / ("old_excluded." + ext), std::ios::binary) << "earlier rejected rays";
      std::ofstream(TFromToLogfile::_sCreateLogFilename(target), std::ios::binary) << "earlier log";
      const auto before = folderBytes(folder);
      if (fullDisk) {
        // The disk fills up the moment the shuffle begins: the rays it reads are all written.
        vWhen(*f, TForm::kShuffling, [&disk](TForm&) { disk.vFillUpTo(4096); });
        vStart(*f, target,
               [&](vcl::TScriptedAnswers& a) { a.expectMessage("Datei '" + target + "': der Datenträger ist voll"); });
        EXPECT_EQ(f->iGetState(), TForm::kFailed);
        fs::remove(folder / "filler");
      } else {
        vCancelWhen(*f, TForm::kShuffling);
        vStart(*f, target, [](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", vcl::IDYES); });
        EXPECT_EQ(f->iGetState(), TForm::kCancelled);
      }
      EXPECT_EQ(changedFiles(before, folderBytes(folder)), std::set<std::string>{});
      EXPECT_TRUE(f->btClose->isEnabled());
      for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
    }
  }
}

// A cancel that comes only with the shuffle's last report, the shuffled file already in the
// target's place, can no longer keep the earlier file. The run finishes and asks nothing (it
// asked, and a Yes then removed the shuffled file too, leaving neither).
TForm* gCancelAtTheLastReport = nullptr;
bool gCancelledAtTheLastReport = false;

TEST_F(ConversionForms, ACancelAfterTheLastShuffledRayFinishesTheRun) {
  // Armed at the shuffle's last step: the click comes at the next message pump, its last report.
  TShuffleStepHookGuard hook([](TRandomRayFile&, TRandomRayFile::EStep step, uint32_t, uint32_t) {
    if (gCancelAtTheLastReport && step == TRandomRayFile::EStep::kCompleting)
      vWhen(*std::exchange(gCancelAtTheLastReport, nullptr), TForm::kShuffling, [](TForm& f) {
        f.btCancel->click();
        gCancelledAtTheLastReport = true;
      });
  });
  auto f = member("ASAP").make(&reader);
  vSetTarget(*f, 3000, 500);
  f->cbRandomization->setChecked(true);
  f->rGetRandomRayFile().vSetProgressInterval(std::numeric_limits<uint32_t>::max());  // the last report only
  const std::string target = out("old.dis");
  std::ofstream(target, std::ios::binary) << "earlier rays";
  gCancelAtTheLastReport = f.get();
  vStart(*f, target);
  EXPECT_TRUE(gCancelledAtTheLastReport);
  EXPECT_EQ(f->iGetState(), TForm::kFinished);
  EXPECT_EQ(readBack(*f, target).count, 3000u);
  EXPECT_EQ(filesIn(dir / "out"), (std::set<std::string>{"old.dis", "old_dis_log.txt"}));
}

// A cancel while the shuffle writes its rays (every ray read, the shuffled file not yet in
// place) asks and, confirmed, keeps the earlier target, its log and the folder as they were;
// one declined lets the shuffle finish. (Once every ray was read the dialog no longer asked:
// the cancel was dropped and the shuffled file replaced the earlier target.)
TForm* gCancelWhileWriting = nullptr;

TEST_F(ConversionForms, ACancelWhileTheShuffleWritesAsksAndKeepsTheEarlierTarget) {
  TShuffleStepHookGuard hook([](TRandomRayFile&, TRandomRayFile::EStep step, uint32_t done, uint32_t) {
    if (gCancelWhileWriting && step == TRandomRayFile::EStep::kWriting && done == 1000)
      std::exchange(gCancelWhileWriting, nullptr)->btCancel->click();
  });
  for (const int answer : {vcl::IDYES, vcl::IDNO}) {
    SCOPED_TRACE(answer == vcl::IDYES ? "cancel confirmed" : "cancel declined");
    auto f = member("ASAP").make(&reader);
    vSetTarget(*f, 3000, 500);
    f->cbRandomization->setChecked(true);
    f->rGetRandomRayFile().vSetProgressInterval(0);  // the shuffle reports at every step
    const std::string target = out("old.dis");
    std::ofstream(target, std::ios::binary) << "earlier rays";
    std::ofstream(TFromToLogfile::_sCreateLogFilename(target), std::ios::binary) << "earlier log";
    const auto before = folderBytes(dir / "out");
    gCancelWhileWriting = f.get();
    vStart(*f, target, [answer](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", answer); });
    EXPECT_EQ(gCancelWhileWriting, nullptr) << "the shuffle wrote no rays";
    if (answer == vcl::IDYES) {
      EXPECT_EQ(f->iGetState(), TForm::kCancelled);
      EXPECT_EQ(changedFiles(before, folderBytes(dir / "out")), std::set<std::string>{});
    } else {
      EXPECT_EQ(f->iGetState(), TForm::kFinished);
      EXPECT_EQ(readBack(*f, target).count, 3000u);
    }
    for (const auto& e : fs::directory_iterator(dir / "out")) fs::remove(e.path());
  }
}

// A shuffle that finishes replaces the earlier target and the earlier file of its rejected rays
// together, and leaves no scratch file.
TEST_F(ConversionForms, AFinishedShuffleReplacesTheTargetAndItsRejectedRaysTogether) {
  vSetTracer({{"lRejectEvery", "10"}});
  getGyraGlobalConfig().CommonWriteBool("BasisGenerator", "SaveIgnoredRays", true);
  for (const char* name : {"ASAP", "LightTools", "TM-25"}) {
    SCOPED_TRACE(name);
    auto f = member(name).make(&reader);
    vSetTarget(*f, 3000, 500);
    f->cbRandomization->setChecked(true);
    const std::string ext = f->rGetMember().extension;
    const std::string target = out("old." + ext), excluded = out("old_excluded." + ext);
    std::ofstream(target, std::ios::binary) << "earlier rays";
    std::ofstream(excluded, std::ios::binary) << "earlier rejected rays";
    vStart(*f, target);
    ASSERT_EQ(f->iGetState(), TForm::kFinished);
    EXPECT_EQ(filesIn(dir / "out"), (std::set<std::string>{"old." + ext, "old_excluded." + ext,
                                                           "old_" + ext + "_log.txt"}));
    const TReadBack shuffled = readBack(*f, target), rejected = readBack(*f, excluded);
    EXPECT_EQ(shuffled.rays.size(), shuffled.count);
    EXPECT_GT(shuffled.count, 2000u);
    EXPECT_GT(rejected.rays.size(), 0u);
    for (const auto& e : fs::directory_iterator(dir / "out")) fs::remove(e.path());
  }
}

// Another program acts at a conversion's names while it runs, after the user chose the target
// (and agreed to replace the file there): the conversion replaces only what stood there then.
// A file made at the free target, at its log's or its rejected rays' name, or another file put
// in place of the one agreed to replace, keeps its bytes, no file of the conversion comes in
// its place, and the conversion ends naming it; the file agreed to replace, written into
// meanwhile, is replaced as agreed. Every kind of single conversion: rays (their commit at the
// conversion's end, and after a shuffle) and a LID.
TEST_F(ConversionForms, AConversionReplacesOnlyWhatStoodAtItsNamesWhenItsTargetWasChosen) {
  vSetTracer({{"lRejectEvery", "10"}});  // every tenth ray rejected, and kept beside the target
  getGyraGlobalConfig().CommonWriteBool("BasisGenerator", "SaveIgnoredRays", true);
  // One Start of a dialog, the target chosen and the questions answered by the answers the
  // caller set up: `meanwhile` is what the other program does at the first look at the window
  // once the conversion's files are open. Whether the conversion finished.
  using TRun = std::function<bool(const std::function<void()>& meanwhile)>;
  const auto rays = [this](const char* name, bool shuffled) -> TRun {
    return [this, name, shuffled](const std::function<void()>& meanwhile) {
      auto f = member(name).make(&reader);
      vSetTarget(*f, 3000, 500);
      f->cbRandomization->setChecked(shuffled);
      f->rGetRandomRayFile().vSetProgressInterval(0);  // the shuffle reports every 1000 rays
      // The first image's look (its start time shown), or the shuffle's first report.
      vOnceWhen(
          *f,
          [shuffled](TForm& g) {
            return shuffled ? g.iGetState() == TForm::kShuffling && g.ProgressBar1->value() < g.ProgressBar1->maximum()
                            : g.iGetState() == TForm::kConverting && !g.edStart->text().isEmpty();
          },
          [meanwhile](TForm&) { meanwhile(); });
      f->btStart->click();
      return f->iGetState() == TForm::kFinished;
    };
  };
  const TRun lid = [this](const std::function<void()>& meanwhile) {
    TFromQVRtoQVLForm f(nullptr, &reader);
    vOnceWhen(
        f,
        [](TFromQVRtoQVLForm& g) {
          return g.iGetState() == TFromQVRtoQVLForm::stRunning && !g.edStart->text().isEmpty();
        },
        [meanwhile](TFromQVRtoQVLForm&) { meanwhile(); });
    f.btStart->click();
    return f.iGetState() == TFromQVRtoQVLForm::stFinished;
  };
  struct TDialog {
    const char* name;
    std::string extension;
    bool rejects;  // keeps the rays its tracer rejects beside the target
    TRun run;
    const char* picture;  // the screenshot of its refusal of a file made at the free target, or null
  } dialogs[] = {{"ASAP", "dis", true, rays("ASAP", false), "rudaririd_conversion_target_made_meanwhile.png"},
                 {"ASAP, shuffled", "dis", true, rays("ASAP", true), nullptr},
                 {"LID", "qvl", false, lid, nullptr}};
  // What the other program does, at which of the conversion's names (given the target).
  const std::string made =
      "' wird nicht ersetzt: ein anderes Programm hat sie angelegt, nachdem das Ziel der Konvertierung gewählt war";
  const std::string replaced =
      "' wird nicht ersetzt: ein anderes Programm hat eine andere Datei an ihre Stelle gelegt, nachdem das Ziel der "
      "Konvertierung gewählt war";
  struct TChange {
    const char* name;
    bool earlier;  // an earlier file stands at the target, which the user agrees to replace
    std::function<std::string(const std::string& target)> at;
    std::string refusal;  // the message's end after the name ("": the conversion finishes)
    std::function<void(const std::string& at)> act;
  };
  const auto theirs = [](const std::string& at) {
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "printf 'their file' > '" + at + "'"}).exitCode, 0);
  };
  const auto same = [](const std::string& target) { return target; };
  const TChange changes[] = {
      {"a file made at the free target", false, same, made, theirs},
      {"a file made at its log's name", false, [](const std::string& t) { return TFromToLogfile::_sCreateLogFilename(t); },
       made, theirs},
      {"a file made at its rejected rays' name", false, [](const std::string& t) { return Gyra::sExcludedFileName(t); },
       made, theirs},
      {"another file put in place of the one agreed to replace", true, same, replaced,
       [](const std::string& at) {
         ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "mv '" + at + "' '" + at + ".away' && printf 'their file' > '" +
                                                             at + "'"})
                       .exitCode,
                   0);
       }},
      {"the file agreed to replace written into", true, same, "",
       [](const std::string& at) { ASSERT_TRUE(qvtest::anotherProgramWritesInto(at, 0, "their")); }},
  };
  for (const TDialog& dialog : dialogs)
    for (const TChange& change : changes) {
      const std::string target = out("old." + dialog.extension), at = change.at(target);
      if (!dialog.rejects && at == Gyra::sExcludedFileName(target)) continue;
      SCOPED_TRACE(std::string(dialog.name) + ", " + change.name);
      if (change.earlier) std::ofstream(target, std::ios::binary) << "earlier file";
      // The folder's files but the conversion's scratch files (hidden).
      const auto files = [this] {
        std::map<std::string, std::string> shown = folderBytes(dir / "out");
        std::erase_if(shown, [](const auto& file) { return file.first.front() == '.'; });
        return shown;
      };
      std::map<std::string, std::string> afterTheirs;
      bool acted = false;
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(target);
      const std::string refusal = "Die Datei '" + at + change.refusal;
      if (!change.refusal.empty()) answers.expectMessage(refusal);
      const bool finished = dialog.run([&] {
        ASSERT_NO_FATAL_FAILURE(change.act(at));
        afterTheirs = files();
        acted = true;
      });
      EXPECT_EQ(answers.uPending(), 0u);
      ASSERT_TRUE(acted) << "the other program did not act while the conversion ran";
      const std::map<std::string, std::string> now = folderBytes(dir / "out");
      if (change.refusal.empty()) {
        EXPECT_TRUE(finished);
        EXPECT_NE(now.at("old." + dialog.extension), afterTheirs.at("old." + dialog.extension));
      } else {
        EXPECT_FALSE(finished);
        // Every file there once the other program acted keeps its bytes; of the conversion's
        // files only those written before the refused one may have come (no scratch file).
        const std::string name = fs::path(at).filename().string();
        EXPECT_EQ(now.at(name), "their file");
        const std::set<std::string> changed = changedFiles(afterTheirs, now);
        const std::set<std::string> ours = {"old." + dialog.extension, "old_excluded." + dialog.extension};
        for (const std::string& file : changed)
          EXPECT_TRUE(!afterTheirs.count(file) && ours.count(file) && at != target) << file;
        if (dialog.picture && at == target && !change.earlier) {
          ASSERT_FALSE(answers.vsRequests().empty());
          EXPECT_TRUE(vcl::bWriteMessagePicture(answers.vsRequests().back(), answers.vuMessageFlags().back(),
                                                dialog.picture));
        }
      }
      for (const auto& e : fs::directory_iterator(dir / "out")) fs::remove(e.path());
    }
}

// A read-only existing target: the members that check before the conversion refuse with the
// access-denied message and change nothing; ASAP and SimuLux, which do not check there, are
// refused by the write itself ("cannot write", naming the file, under a privileged user too).
// No member writes the file.
TEST_F(ConversionForms, ReadOnlyExistingTargetIsRefusedExceptByAsapAndSimulux) {
  for (const TMemberCase& m : members()) {
    SCOPED_TRACE(m.name);
    auto f = m.make(&reader);
    vSetTarget(*f, 1000, 500);
    const std::string target = out(std::string("ro.") + f->rGetMember().extension);
    std::ofstream(target, std::ios::binary) << "kept";
    fs::permissions(target, fs::perms::owner_read);
    const std::string name = m.name;
    const bool checks = name != "ASAP" && name != "SimuLux";
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target);
    if (checks) answers.expectMessage("Zugriff verweigert");
    else answers.expectMessage("Die Datei '" + target + "' kann nicht geschrieben werden: sie ist schreibgeschützt");
    f->btStart->click();
    if (checks) {
      EXPECT_EQ(f->iGetState(), TForm::kReady);
      EXPECT_TRUE(f->edZielDatei->text().isEmpty());
    }
    EXPECT_EQ(readBytes(target), "kept");
    fs::permissions(target, fs::perms::owner_all);
    fs::remove(target);
    fs::remove(TFromToLogfile::_sCreateLogFilename(target));
  }
}

// An error inside the image loop is shown by every member (ASAP used to keep it to the
// status line) and leaves neither target nor log.
TEST_F(ConversionForms, ErrorsInTheImageLoopAreShown) {
  // The test tracer fails its first block, inside the image loop.
  vSetTracer({{"lFailCode", "-7"}, {"lMaxBlockSize", "200"}});
  for (const char* name : {"ASAP", "TracePro", "Photopia", "SimuLux"}) {
    SCOPED_TRACE(name);
    auto f = member(name).make(&reader);
    vSetTarget(*f, 3000, 500);
    const std::string target = out(std::string("fail.") + f->rGetMember().extension);
    vStart(*f, target, [&](vcl::TScriptedAnswers& a) { a.expectMessage("Raytracer"); });
    EXPECT_EQ(f->iGetState(), TForm::kFailed);
    EXPECT_TRUE(filesIn(dir / "out").empty());  // neither target nor log
    EXPECT_EQ(f->ProgressBar1->value(), 0);
    EXPECT_TRUE(f->btStart->isEnabled());  // a new Start may follow
  }
}

// A write that fails ends in a box naming the target and the reason, in the screen's
// language, in every member: a disk that fills up while the rays are written (six members
// used to end with the status line alone), a write-protected file, a folder under the name.
// What was there before stays as it was; no log and no scratch file are left.
TEST_F(ConversionForms, AFailedWriteNamesTheFileAndTheReason) {
  enum EObstacle { kFullDisk, kWriteProtected, kFolder };
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    for (const TMemberCase& m : members()) {
      for (const EObstacle obstacle : {kFullDisk, kWriteProtected, kFolder}) {
        SCOPED_TRACE(std::string(m.name) + (english ? " English " : " German ") + std::to_string(obstacle));
        auto f = m.make(&reader);
        // Enough rays that the file is written while the images are read, not only at the end.
        vSetTarget(*f, 20000, 500);
        const std::string target = out(std::string("lamp.") + f->rGetMember().extension);
        const std::string name = m.name;
        const bool checksAccess = name != "ASAP" && name != "SimuLux";
        std::optional<TRayFileStream::TWriteFailureGuard> full;
        std::string expected;
        if (obstacle == kFolder) {
          fs::create_directory(target);
          expected = english ? "Cannot create file '" + target + "': a folder of that name exists"
                             : "Die Datei '" + target + "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner";
        } else {
          std::ofstream(target, std::ios::binary) << "earlier";
          if (obstacle == kFullDisk) {
            full.emplace(4096);
            expected = english ? "File '" + target + "': the disk is full"
                               : "Datei '" + target + "': der Datenträger ist voll";
          } else {
            fs::permissions(target, fs::perms::owner_read);
            expected = checksAccess ? (english ? "File '" + target + "': access denied!"
                                               : "Datei '" + target + "': Zugriff verweigert!")
                                    : (english ? "Cannot write file '" + target + "': it is write-protected"
                                               : "Die Datei '" + target +
                                                     "' kann nicht geschrieben werden: sie ist schreibgeschützt");
          }
        }
        vStart(*f, target, [&](vcl::TScriptedAnswers& a) { a.expectMessage(expected); });
        const bool refusedAtOnce = obstacle == kWriteProtected && checksAccess;
        EXPECT_EQ(f->iGetState(), refusedAtOnce ? TForm::kReady : TForm::kFailed);
        EXPECT_EQ(filesIn(dir / "out"), std::set<std::string>{"lamp." + std::string(f->rGetMember().extension)});
        if (obstacle == kFolder) {
          EXPECT_TRUE(fs::is_empty(target));
        } else {
          EXPECT_EQ(readBytes(target), "earlier");
        }
        EXPECT_TRUE(f->btStart->isEnabled());  // the next Start may go elsewhere
        fs::permissions(target, fs::perms::owner_all);
        fs::remove_all(target);
      }
    }
  }
}

TEST_F(ConversionForms, SettingsAndSpectrumSurviveClosingAndReopening) {
  const std::string spec = (dir / "flat.qvl").string();
  std::ofstream(spec) << "[Spectral]\nSpectraNumber=1\nSamplesNumber=2\nWavelength=500 510\n"
                         "[Spectral/Spectrum0]\nSpectrum=1 2\n";
  {
    auto f = member("Zemax").make(&reader);
    f->deStartwert->SetValue(17);
    f->deStrahlenanzahl->SetValue(12345);
    f->cbRandomization->setChecked(true);
    f->cbSpectrumUsed->click();
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(spec);
    f->btSpectrumLoad->click();
    f->btClose->click();
    EXPECT_EQ(f->result(), 1);
  }
  TGyra530Config& c = getGyraGlobalConfig();
  EXPECT_EQ(c.lCommonReadLong("FromQVRtoZemaxForm", "StartValue", 0), 17);
  EXPECT_EQ(c.CommonReadString("FromQVRtoZemaxForm/ZemaxParam", "SpectrumFileName", ""), spec);
  {
    auto f = member("Zemax").make(&reader);
    EXPECT_EQ(f->deStartwert->Value(), 17);
    EXPECT_EQ(f->deStrahlenanzahl->Value(), 12345);
    EXPECT_TRUE(f->cbRandomization->isChecked());
    EXPECT_TRUE(f->cbSpectrumUsed->isChecked());
    EXPECT_EQ(f->edSpectrumName->text().toStdString(), spec);
    EXPECT_TRUE(f->btSpectrumLoad->isEnabled());
    EXPECT_EQ(f->rGetParam().rvdGetSpecWavelength().size(), 2u);
    // Unticked: the spectrum goes, the name stays on screen; closed so, nothing is stored.
    f->cbSpectrumUsed->click();
    EXPECT_TRUE(f->rGetParam().rvdGetSpecWavelength().empty());
    EXPECT_EQ(f->edSpectrumName->text().toStdString(), spec);
    f->btClose->click();
  }
  EXPECT_EQ(c.CommonReadString("FromQVRtoZemaxForm/ZemaxParam", "SpectrumFileName", "-"), "");
  {
    // A ticked box without a file stops Start with the message.
    c.CommonWriteBool("FromQVRtoZemaxForm/ZemaxParam", "SpectrumUsed", true);
    auto f = member("Zemax").make(&reader);
    EXPECT_TRUE(f->cbSpectrumUsed->isChecked());
    EXPECT_TRUE(f->edSpectrumName->text().isEmpty());
    vcl::TScriptedAnswers answers;
    answers.expectMessage("keine gültige Spektrum-Datei");
    f->btStart->click();
    EXPECT_EQ(f->iGetState(), TForm::kReady);
  }
}

// Each number field takes only what the run takes: a typed value out of range is held at the
// bound with a note naming the range, and closing the window stores the value the field holds.
// (A ray count of -5 and a flux of -100 were taken, stored, and refused only at Start with
// "RayCount" or "LuminousFlux"; a flux of 0 was taken and the run failed after the file dialog
// with "Ungültiger Ziellichtstrom (0)".)
TEST_F(ConversionForms, EveryNumberFieldRefusesWhatItsValueCannotBe) {
  const int64_t rays = reader.llGetNumberRays();  // the container's: the ray count's upper end
  ASSERT_EQ(rays, 641112);
  struct Case {
    TDoubleEdit* TForm::*field;
    const char* typed;
    double held;
    std::string note;
    double startValue, rayNumber;  // stored on closing (7 and 5000 before)
  } cases[] = {
      {&TForm::deStartwert, "-1", 0, "-1 liegt nicht im Bereich 0 bis 65535.", 0, 5000},
      {&TForm::deStartwert, "70000", 65535, "70000 liegt nicht im Bereich 0 bis 65535.", 65535, 5000},
      {&TForm::deZiellichtstrom, "-100", 0.001, "-100 liegt nicht im Bereich 0,001 bis 1000000000000.", 7, 5000},
      {&TForm::deZiellichtstrom, "0", 0.001, "0 liegt nicht im Bereich 0,001 bis 1000000000000.", 7, 5000},
      {&TForm::deZiellichtstrom, "5000000000000", 1e12,
       "5000000000000 liegt nicht im Bereich 0,001 bis 1000000000000.", 7, 5000},
      {&TForm::deStrahlenanzahl, "-5", 2, "-5 liegt nicht im Bereich 2 bis 641112.", 7, 2},
      {&TForm::deStrahlenanzahl, "1", 2, "1 liegt nicht im Bereich 2 bis 641112.", 7, 2},  // one gives none
      {&TForm::deStrahlenanzahl, "99999999", 641112, "99999999 liegt nicht im Bereich 2 bis 641112.", 7, 641112},
  };
  TGyra530Config& config = getGyraGlobalConfig();
  for (const TMemberCase& m : members()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(m.name) + " " + c.typed);
      const std::string section = m.make(&reader)->rGetMember().section;
      config.CommonWriteLong(section, "StartValue", 7);
      config.CommonWriteFloat(section, "RayNumber", 5000);
      auto f = m.make(&reader);
      f->show();
      TDoubleEdit& field = *((*f).*c.field);
      qvtest::vTypeKeys(field, c.typed);
      EXPECT_EQ(field.Value(), c.held);
      EXPECT_NE(field.sNote().toStdString().find(c.note), std::string::npos) << field.sNote().toStdString();
      if (&c == &cases[5]) qvtest::vWritePicture(*f, std::string("conversion_refused_rays_") + m.name);
      f->windowHandle()->close();
      ASSERT_FALSE(f->isVisible());
      EXPECT_EQ(config.lCommonReadLong(section, "StartValue", -1), c.startValue);
      EXPECT_EQ(config.dCommonReadFloat(section, "RayNumber", -1), c.rayNumber);
    }
  }
}

// The smallest and the largest value of every field run to the end in every dialog: a field
// never holds a value its run refuses.
TEST_F(ConversionForms, EachFieldsSmallestAndLargestValueRunToTheEnd) {
  const struct {
    const char* what;
    const char *start, *flux, *rays;
    double flux0;  // of the file, as written in single precision
    uint32_t count;
  } ends[] = {{"smallest", "0", "0,001", "2", 0.001, 2}, {"largest", "65535", "1000000000000", "2000", 1e12, 2000}};
  for (const TMemberCase& m : members())
    for (const auto& e : ends) {
      SCOPED_TRACE(std::string(m.name) + " " + e.what);
      auto f = m.make(&reader);
      f->show();
      for (auto [field, text] : {std::pair{f->deStartwert, e.start}, std::pair{f->deZiellichtstrom, e.flux},
                                 std::pair{f->deStrahlenanzahl, e.rays}}) {
        qvtest::vTypeKeys(*field, text);
        EXPECT_EQ(field->sNote().toStdString(), "") << text;
      }
      const std::string target = out(std::string("ends.") + f->rGetMember().extension);
      vStart(*f, target);
      EXPECT_EQ(f->iGetState(), TForm::kFinished) << f->paStatus->text().toStdString();
      const TReadBack r = readBack(*f, target);
      EXPECT_EQ(r.count, e.count);
      const double want = std::string(m.name) == "Speos" ? e.flux0 / 683.0 : e.flux0;
      EXPECT_NEAR(r.raySum, want, 1e-3 * want);
      f->btClose->click();
      fs::remove(target);
      fs::remove(TFromToLogfile::_sCreateLogFilename(target));
    }
  // The largest ray count is all the container's rays.
  auto f = members().front().make(&reader);
  f->show();
  qvtest::vTypeKeys(*f->deStrahlenanzahl, "641112");
  EXPECT_EQ(f->deStrahlenanzahl->sNote().toStdString(), "");
  const std::string target = out("all.dis");
  vStart(*f, target);
  EXPECT_EQ(f->iGetState(), TForm::kFinished);
  EXPECT_EQ(readBack(*f, target).count, 641112u);
}

// What the dialog had to change for this container is not the user's setting: on a container
// without geometry the geometry box is off and disabled, and a stored ray count above the
// container's rays is held at them; closing keeps the stored values for the next container,
// which shows them again. What the user changes is stored.
TEST_F(ConversionForms, ASettingTheContainerCannotShowStaysForTheNext) {
  const double rays = static_cast<double>(reader.llGetNumberRays());
  for (const TMemberCase& m : members()) {
    SCOPED_TRACE(m.name);
    reader.rGetHeader().vDeleteSection("TransformRaysParam");
    const std::string section = m.make(&reader)->rGetMember().section;
    TGyra530Config& config = getGyraGlobalConfig();
    config.CommonWriteBool(section.c_str(), "UseQVRGeometryData", true);
    config.CommonWriteFloat(section.c_str(), "RayNumber", 5000000);
    {
      auto f = m.make(&reader);
      EXPECT_FALSE(f->cbUseQVRGeometryData->isEnabled());
      EXPECT_FALSE(f->cbUseQVRGeometryData->isChecked());
      EXPECT_EQ(f->deStrahlenanzahl->Value(), rays);
      f->btClose->click();
    }
    EXPECT_TRUE(config.bCommonReadBool(section.c_str(), "UseQVRGeometryData", false));
    EXPECT_EQ(config.dCommonReadFloat(section.c_str(), "RayNumber", 0), 5000000);
    // A container with a coordinate system shows the stored setting.
    reader.rGetHeader().vWriteFloat("TransformRaysParam", "Tx", 0.1);
    {
      auto f = m.make(&reader);
      EXPECT_TRUE(f->cbUseQVRGeometryData->isEnabled());
      EXPECT_TRUE(f->cbUseQVRGeometryData->isChecked());
      // The user's own choices are stored.
      f->cbUseQVRGeometryData->click();
      f->deStrahlenanzahl->SetValue(1000);
      f->btClose->click();
    }
    EXPECT_FALSE(config.bCommonReadBool(section.c_str(), "UseQVRGeometryData", true));
    EXPECT_EQ(config.dCommonReadFloat(section.c_str(), "RayNumber", 0), 1000);
  }
}

// The coordinate system comes from the header while the box is ticked, else from the
// configuration's global one.
TEST_F(ConversionForms, CoordinateSystemFromTheHeaderOrTheConfiguration) {
  auto convert = [&](const char* name, std::optional<bool> useHeader) {
    auto f = member("ASAP").make(&reader);
    if (useHeader) {
      EXPECT_TRUE(f->cbUseQVRGeometryData->isEnabled());
      f->cbUseQVRGeometryData->setChecked(*useHeader);
    } else {
      EXPECT_FALSE(f->cbUseQVRGeometryData->isEnabled());
      EXPECT_FALSE(f->cbUseQVRGeometryData->isChecked());
    }
    vSetTarget(*f, 500, 500);
    vStart(*f, out(name));
    EXPECT_EQ(f->iGetState(), TForm::kFinished);
    return readBack(*f, out(name)).rays;
  };
  auto meanShift = [](const auto& a, const auto& b) {
    double d[3] = {0, 0, 0};
    for (size_t i = 0; i < a.size(); ++i) {
      d[0] += b[i].x - a[i].x;
      d[1] += b[i].y - a[i].y;
      d[2] += b[i].z - a[i].z;
    }
    for (double& v : d) v = std::fabs(v / static_cast<double>(a.size()));
    return std::array<double, 3>{d[0], d[1], d[2]};
  };
  const auto base = convert("base.dis", std::nullopt);
  getGyraGlobalConfig().CommonWriteFloat("BasisGenerator/TransformRaysParam", "Ty", 0.2);
  const auto global = convert("global.dis", std::nullopt);
  reader.rGetHeader().vWriteFloat("TransformRaysParam", "Tx", 0.1);
  const auto header = convert("header.dis", true);
  const auto unticked = convert("unticked.dis", false);
  ASSERT_EQ(base.size(), 500u);
  for (const auto* rays : {&global, &header, &unticked}) ASSERT_EQ(rays->size(), base.size());
  const auto g = meanShift(base, global), h = meanShift(base, header), u = meanShift(base, unticked);
  EXPECT_NEAR(g[0], 0, 1e-3);
  EXPECT_NEAR(g[1], 200, 1e-2);  // mm
  EXPECT_NEAR(h[0], 100, 1e-2);
  EXPECT_NEAR(h[1], 0, 1e-3);
  EXPECT_NEAR(u[1], 200, 1e-2);
}

// After a cancel: Zemax locks its other controls but the numbers; the progress bar is
// full in LightTools and Zemax; the amplitude needs access level 2.
TEST_F(ConversionForms, ControlsAfterACancelFollowTheMember) {
  for (int level : {0, 2}) {
    raysmith::vSetAccessLevel(static_cast<int8_t>(level));
    for (const char* name : {"ASAP", "LightTools", "Zemax"}) {
      SCOPED_TRACE(std::string(name) + " level " + std::to_string(level));
      auto f = member(name).make(&reader);
      EXPECT_EQ(f->rgAmplitude->isEnabled(), level == 2);
      vSetTarget(*f, 3000, 500);
      vCancelWhen(*f, TForm::kConverting);
      vStart(*f, out("c.x"), [](vcl::TScriptedAnswers& a) { a.expectMessage("abbrechen", vcl::IDYES); });
      ASSERT_EQ(f->iGetState(), TForm::kCancelled);
      const bool zemax = std::string(name) == "Zemax";
      EXPECT_EQ(f->ProgressBar1->value(), std::string(name) == "ASAP" ? 0 : 100);
      EXPECT_EQ(f->rgAmplitude->isEnabled(), level == 2 && !zemax);
      EXPECT_EQ(f->cbRandomization->isEnabled(), !zemax);
      for (QWidget* w : {static_cast<QWidget*>(f->rgLaengeneinheit), static_cast<QWidget*>(f->cbSpectrumUsed)}) {
        if (w) {
          EXPECT_EQ(w->isEnabled(), !zemax) << w->objectName().toStdString();
        }
      }
      EXPECT_FALSE(f->deStrahlenanzahl->NoEdit());
    }
  }
  raysmith::vSetAccessLevel(0);
}

// The window's close box, Alt+F4 and the window manager close the dialog as Close does: the
// settings are written, with the number typed and not left. Esc does nothing.
TEST_F(ConversionForms, TheWindowsCloseClosesAsCloseDoesAndEscDoesNothing) {
  auto f = member("ASAP").make(&reader);
  f->show();
  EXPECT_TRUE(f->windowFlags() & Qt::WindowCloseButtonHint);
  f->reject();
  EXPECT_TRUE(f->isVisible());
  qvtest::vTypeKeys(*f->deStartwert, "23", 0);
  f->windowHandle()->close();
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(f->result(), 1);
  EXPECT_EQ(f->deStartwert->lineEdit()->text(), "23");
  EXPECT_EQ(getGyraGlobalConfig().lCommonReadLong("FromQVRtoASAPForm", "StartValue", 0), 23);
}

// Closed while it converts, the dialog asks to cancel the conversion, as Cancel does: Yes
// leaves no file and closes; No goes on to a finished file and the dialog stays.
TEST_F(ConversionForms, TheWindowsCloseDuringAConversionAsksToCancelIt) {
  for (const int state : {TForm::kConverting, TForm::kShuffling}) {
    for (const int answer : {vcl::IDYES, vcl::IDNO}) {
      SCOPED_TRACE(std::to_string(state) + (answer == vcl::IDYES ? " yes" : " no"));
      auto f = member("ASAP").make(&reader);
      f->show();
      vSetTarget(*f, 3000, 500);
      f->cbRandomization->setChecked(state == TForm::kShuffling);
      f->rGetRandomRayFile().vSetProgressInterval(0);  // the shuffle reports every 1000 rays
      const std::string target = out("closed.dis");
      const auto before = filesIn(dir / "out");
      vWhen(*f, state, [](TForm& form) { form.windowHandle()->close(); });
      vStart(*f, target, [answer](vcl::TScriptedAnswers& a) { a.expectMessage("Konvertierung abbrechen", answer); });
      if (answer == vcl::IDYES) {
        EXPECT_EQ(f->iGetState(), TForm::kCancelled);
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->result(), 1);
        EXPECT_EQ(filesIn(dir / "out"), before);
      } else {
        EXPECT_EQ(f->iGetState(), TForm::kFinished);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(readBack(*f, target).count, 3000u);
        fs::remove(target);
        fs::remove(TFromToLogfile::_sCreateLogFilename(target));
      }
    }
  }
}

// A conversion keeps the dialog's size and its buttons where they were: the ASAP dialog shrank
// from 550 to 502 px as it started, and "Abbrechen" moved under the pointer. Every dialog of the
// family, in both languages and fonts, ready, converting, shuffling and finished.
TEST_F(ConversionForms, TheDialogKeepsItsSizeAndItsButtonsTheirPlaceWhileItRuns) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (const TMemberCase& m : members()) {
      SCOPED_TRACE(std::string(m.name) + " " + language + (qvtest::bInWideFont() ? " wide font" : ""));
      auto f = m.make(&reader);
      f->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
      QCoreApplication::processEvents();
      // Sizes and places as "w x h" and "x,y", so a failure reads as numbers.
      auto place = [&f](QWidget* w) {
        const QPoint p = w->mapTo(f.get(), QPoint(0, 0));
        return std::to_string(p.x()) + "," + std::to_string(p.y());
      };
      auto size = [](const QWidget& w) { return std::to_string(w.width()) + " x " + std::to_string(w.height()); };
      const std::string ready = size(*f), cancel = place(f->btCancel), start = place(f->btStart),
                        close = place(f->btClose);
      std::vector<std::string> seen;
      auto look = [&](TForm& form, const char* when) {
        QCoreApplication::processEvents();
        EXPECT_EQ(size(form), ready) << when;
        EXPECT_EQ(place(form.btCancel), cancel) << when;
        EXPECT_EQ(place(form.btStart), start) << when;
        EXPECT_EQ(place(form.btClose), close) << when;
        seen.push_back(when);
      };
      vWhen(*f, TForm::kConverting, [&](TForm& form) {
        look(form, "converting");
        vWhen(form, TForm::kShuffling, [&](TForm& again) { look(again, "shuffling"); });
      });
      vSetTarget(*f, 3000, 500);
      f->cbRandomization->setChecked(true);
      vStart(*f, out(std::string("kept.") + f->rGetMember().extension));
      ASSERT_EQ(f->iGetState(), TForm::kFinished);
      look(*f, "finished");
      EXPECT_EQ(seen, (std::vector<std::string>{"converting", "shuffling", "finished"}));
    }
  });
}

// Every dialog at its size, ready and after a run, in both languages: each text fits.
TEST_F(ConversionForms, GalleryEveryTextFitsReadyAndAfterARun) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (const TMemberCase& m : members()) {
      SCOPED_TRACE(m.name);
      auto f = m.make(&reader);
      const std::string name = std::string("conversion_") + m.name + "_" + language;
      qvtest::vCheckForm(*f, name);
      vSetTarget(*f, 3000, 500);
      vStart(*f, out(std::string("gallery.") + f->rGetMember().extension));
      ASSERT_EQ(f->iGetState(), TForm::kFinished);
      qvtest::vCheckForm(*f, name + "_finished");
    }
  });
}

TEST(ConversionFormNames, TemporaryNameAndSpectrumPathRules) {
  EXPECT_EQ(TForm::_sGetTempFilename("rays/lamp.dis", "", ".$$$"), "rays/lamp_dis_.$$$");
  EXPECT_EQ(TForm::_sGetTempFilename("/a/b.c/noext", "x", ".$$$"), "/a/b.c/noext__x.$$$");
  struct {
    const char* in;
    const char* out;
  } paths[] = {{"/a//b///c.qsd", "/a/b/c.qsd"}, {"//server/share//x.qvl", "//server/share/x.qvl"},
               {"rel/x.txt", "rel/x.txt"},     {"", ""}};
  for (const auto& p : paths) EXPECT_EQ(TForm::sNormalizePath(p.in), p.out) << p.in;
}

}  // namespace

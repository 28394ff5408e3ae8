// Job lists in the job-list editor keep every job's own values: a list of one job per format
// from two containers, each job with its own ray tracer and tracer values, coordinate system,
// counts, flux, units, titles, spectrum and LID values, opened, changed (shown, moved, added,
// edited on its pages) and saved, is compared key by key with what was written; the list the
// editor saved runs to the same files, byte for byte, as the list it came from, also after a
// stopped run. Two tracers are configured: the pass-through test tracer and the sphere.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FormCheck.h"
#include "JobGate.h"
#include "JobsTestSupport.h"
#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TGenerateRaysParamForm.h"
#include "TGeometryParamForm.h"
#include "TGyra530Config.h"
#include "TRayFormatParamForms.h"
#include "TRayFormats.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobEntryForm.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobGenerator.h"
#include "TRudariridJobParamForm.h"
#include "TRudariridJobProcess.h"
#include "TRudariridJobProcessForm.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TestEnvironment.h"
#include "VclAnswers.h"

namespace fs = std::filesystem;
using jobstest::folderListing;
using jobstest::readText;
using jobstest::withoutTimes;

namespace {

// One job per format the batch runs, in this order.
constexpr int kFormats[] = {TRayFormats::rfQVL,      TRayFormats::rfASAP,     TRayFormats::rfLucidShape,
                            TRayFormats::rfTracePro, TRayFormats::rfSpeos,    TRayFormats::rfSimulux,
                            TRayFormats::rfPhotopia, TRayFormats::rfZemax,    TRayFormats::rfTM25,
                            TRayFormats::rfLightTools};
constexpr int kJobs = int(std::size(kFormats));

// The keys of a job file: "[section] key" -> value.
using TKeys = std::map<std::string, std::string>;

TKeys keysOf(const fs::path& file) {
  QVMemIniFile ini(file.string());
  std::vector<std::string> sections;
  ini.vReadSections(sections);
  TKeys keys;
  for (const std::string& s : sections) {
    std::vector<std::string> names;
    ini.vReadSection(s, names);
    if (names.empty()) keys["[" + s + "]"] = "";
    for (const std::string& k : names) keys["[" + s + "] " + k] = ini.sReadString(s, k, "");
  }
  return keys;
}

// The keys of job `number` (from 1), named without the job's section: "[AsapParam] RayNumber".
TKeys jobKeys(const TKeys& file, int number) {
  const std::string own = "[Job" + std::to_string(number);
  TKeys keys;
  for (const auto& [name, value] : file) {
    if (name.rfind(own, 0) != 0) continue;
    // "[Job1] DestFile" becomes "[ DestFile", "[Job1/BaseParam] Format" "[BaseParam] Format";
    // "[Job10..." is not job 1's.
    const char next = name[own.size()];
    if (next == ']' || next == '/') keys["[" + name.substr(own.size() + 1)] = value;
  }
  return keys;
}

// Every key that differs, is missing or is new, one line each: empty when both hold the same.
std::vector<std::string> differences(const TKeys& written, const TKeys& read) {
  std::vector<std::string> out;
  for (const auto& [name, value] : written) {
    const auto it = read.find(name);
    if (it == read.end()) out.push_back(name + ": missing (was '" + value + "')");
    else if (it->second != value) out.push_back(name + ": '" + it->second + "' (was '" + value + "')");
  }
  for (const auto& [name, value] : read)
    if (!written.count(name)) out.push_back(name + ": new '" + value + "'");
  return out;
}

// The keys of one part of a job (all sections whose name starts with `part`).
TKeys partOf(const TKeys& job, const std::string& part) {
  TKeys keys;
  for (const auto& [name, value] : job)
    if (name.rfind("[" + part, 0) == 0) keys[name] = value;
  return keys;
}

std::string formatSection(int format) {
  switch (format) {
    case TRayFormats::rfQVL: return "QVLParam";
    case TRayFormats::rfASAP: return "AsapParam";
    case TRayFormats::rfLucidShape: return "LucidShapeParam";
    case TRayFormats::rfTracePro: return "TraceProParam";
    case TRayFormats::rfSpeos: return "SpeosParam";
    case TRayFormats::rfSimulux: return "SimuluxParam";
    case TRayFormats::rfPhotopia: return "PhotopiaParam";
    case TRayFormats::rfZemax: return "ZemaxParam";
    case TRayFormats::rfTM25: return "TM25Param";
    default: return "LightToolsParam";
  }
}

class JobLists : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    dir = qvtest::testDir() / "lists";
    fs::create_directories(dir / "meas");
    fs::create_directories(dir / "out");
    std::ofstream config(qvtest::configFile(), std::ios::binary);
    config << "[RayTracer]\nNumber=2\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=" << PASS_TRACER
           << "\n[RayTracer/RayTracer1]\nLibrary=" << SPHERE_TRACER << "\n";
    for (const char* section : qvsample::kConversionSections) config << "[" << section << "]\nLeft=0\n";
    config.close();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
    list.iLoad(nullptr, nullptr, nullptr, false);
    qvsample::writeSampleContainer((dir / "meas" / "a.qvr").string());
    qvsample::TSampleOptions b;
    b.dLichtstrom = 300.0;
    qvsample::writeSampleContainer((dir / "meas" / "b.qvr").string(), b);
    std::ofstream(dir / "s.qvl", std::ios::binary) << "[Spectral]\nSpectraNumber=1\nSamplesNumber=3\n"
                                                      "Wavelength=450 550 650\n[Spectral/Spectrum0]\nSpectrum=1 3 2\n";
    gate.vReset();
  }
  void TearDown() override {
    gate.vOpen();
    qv::deleteError();
    TRudariridJobParam::vSetProjectType(ptJobList);
    TRudariridJobParam::vSetMergeParam(TMergeParam());
    getGyraGlobalConfig().Init((qvtest::testDir() / "none.ini").string());
  }

  // Job k (from 0) of the list: its format, a container of its own parity, and every page
  // with values no other job has.
  TRudariridJobParam job(int k) {
    const int format = kFormats[k];
    TRudariridJobParam j;
    j.vSetPrjPath((dir.string() + "/").c_str());
    j.vSetRayTracerList(&list);
    TRudariridJobEntry e;
    e.vSetParam((dir / "meas" / (k % 2 ? "b.qvr" : "a.qvr")).string().c_str(), format,
                ("Auftrag " + std::to_string(k + 1)).c_str());
    j.vSetJobEntry(e);
    j.vSetDestFile((dir / "out" / ("j" + std::to_string(k + 1) + "." + e.sGetFormatExtension())).string().c_str());
    j.vSetGeomTransfParamFromQVRUsed(false);
    // The target geometry: the pass-through tracer or the sphere, with values of its own.
    QVMemIniFile g;
    if (k % 2 == 0) {
      g.vWriteString("GeometryParam/RayTracer", "Id", "QVTestPass");
      g.vWriteInteger("GeometryParam/RayTracer/Param", "lMaxBlockSize", 100 + 10 * k);
      g.vWriteInteger("GeometryParam/RayTracer/Param", "lRejectEvery", 40 + k);
    } else {
      g.vWriteString("GeometryParam/RayTracer", "Id", "QVSphere");
      g.vWriteFloat("GeometryParam/RayTracer/Param", "fRadius", 0.05 + 0.01 * k);
      g.vWriteFloat("GeometryParam/RayTracer/Param", "fTx", 0.001 * k);
      g.vWriteFloat("GeometryParam/RayTracer/Param", "fTy", -0.002 * k);
      g.vWriteFloat("GeometryParam/RayTracer/Param", "fTz", 0.0005 * k);
      g.vWriteInteger("GeometryParam/RayTracer/Param", "lVolumeMode", (k / 2) % 2);
      g.vWriteInteger("GeometryParam/RayTracer/Param", "lUnit", (k / 2) % 4);
    }
    g.vWriteBool("GeometryParam", "SaveIgnoredRays", k % 3 == 1);
    j.rGetGeometryParam().vReadIni(&g, "");
    // The coordinate system.
    j.rGetTransformRaysParam().vSetParam(0.001 * (k + 1), -0.002 * (k + 1), 0.0015 * k, 5.0 * k, -3.0 * k,
                                         2.5 * (k + 1));
    // The LID values, on every job (each keeps all ten formats' values).
    j.rGetQVLParam().vSetParam(k % 2 ? 10.0 : 7.5, k % 2 ? 5.0 : 2.5, k % 3 == 0, 1 + k % 3, 1 + (k + 1) % 3);
    j.rGetQVLParam().vSetNearFieldParam(k % 2 == 0, 1.0 + 0.25 * k);
    if (format == TRayFormats::rfQVL) return j;
    // Counts, flux, shuffling, spectrum, units and titles of the job's format.
    j.vSetRayCount(1500 + 50 * k, 1);
    j.vSetLuminousFlux(300 + 17.5 * k);
    j.vSetRandomizeRays(k % 4 == 1);
    TGenerateRaysParam& r = j.rGetGenerateRaysParam();
    r.SetStartValue(3 + k);
    r.SetMergeDatasetWeight(1.0 + 0.25 * k);
    r.SetAmplitudeMode(k % 2);
    r.vSetDefaultWavelength(float(520 + k));
    if (k % 3 == 0) {
      EXPECT_TRUE(r.bLoadSpectrum((dir / "s.qvl").string().c_str(), false));
      r.vSetSpectrumUsed(true);
    }
    const std::string title = "Titel " + std::to_string(k + 1);
    switch (format) {
      case TRayFormats::rfASAP:
        j.rGetAsapParam().SetUnit(k % 4);
        j.rGetAsapParam().SetTitle(title);
        break;
      case TRayFormats::rfLucidShape: j.rGetLucidShapeParam().SetUnit(k % 4); break;
      case TRayFormats::rfLightTools: j.rGetLightToolsParam().SetUnit(k % 4); break;
      case TRayFormats::rfZemax:
        j.rGetZemaxParam().SetUnit(k % 4);
        j.rGetZemaxParam().SetTitle(title);
        break;
      case TRayFormats::rfTracePro: j.rGetTraceProParam().SetTitle(title); break;
      case TRayFormats::rfPhotopia: j.rGetPhotopiaParam().SetTitle(title); break;
      default: break;
    }
    return j;
  }
  // The list of one job per format, written by the program's own writer.
  fs::path writeList(const char* name = "list.gcj") {
    std::vector<TRudariridJobParam> jobs;
    for (int k = 0; k < kJobs; ++k) jobs.push_back(job(k));
    TRudariridJobFile::vSave((dir / name).string(), jobs, ptJobList);
    return dir / name;
  }
  static void openList(TRudariridJobGenerator& g, vcl::TScriptedAnswers& answers, const fs::path& file) {
    answers.expectOpenFile(file.string());
    g.MOpenFile->trigger();
  }
  static void saveAs(TRudariridJobGenerator& g, vcl::TScriptedAnswers& answers, const fs::path& file) {
    answers.expectSaveFile(file.string());
    g.MSaveAs->trigger();
  }
  // Runs a job file through the batch driver to its end.
  static void run(const fs::path& file) {
    TRudariridJobProcess driver;
    driver.vLoadFile(file.string().c_str());
    driver.vStartProcess();
    ASSERT_TRUE(driver.bWaitUntilFinished(std::chrono::seconds(120)));
    std::string text;
    ASSERT_EQ(driver.ulGetError(text), 0u) << text;
    ASSERT_TRUE(driver.bIsCompleted());
  }
  // The outputs of a run, moved from out/ into a folder of their own.
  fs::path keepOutputs(const char* name) {
    const fs::path kept = dir / name;
    fs::rename(dir / "out", kept);
    fs::create_directories(dir / "out");
    return kept;
  }
  // Every file of two runs' outputs: the ray files byte for byte, the LID file and the
  // protocols without their times and job file names.
  static void expectSameOutputs(const fs::path& expected, const fs::path& actual) {
    ASSERT_EQ(folderListing(actual), folderListing(expected));
    EXPECT_GE(folderListing(expected).size(), size_t(2 * kJobs)) << "a file and a protocol of each job";
    for (const std::string& name : folderListing(expected)) {
      SCOPED_TRACE(name);
      const std::string a = readText(expected / name), b = readText(actual / name);
      if (name.find("_log.txt") != std::string::npos || name.find(".qvl") != std::string::npos) {
        EXPECT_EQ(withoutTimes(b), withoutTimes(a));
      } else if (a != b) {
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        ADD_FAILURE() << "the files differ from byte " << at << ": '" << a.substr(at > 40 ? at - 40 : 0, 120)
                      << "' and '" << b.substr(at > 40 ? at - 40 : 0, 120) << "'";
      }
    }
  }

  fs::path dir;
  TRayTracerListParam list;
  jobstest::LanguageGuard german{false};
  jobstest::JobGate& gate = jobstest::JobGate::instance();
  TImageHookGuard hook{jobstest::JobGate::hook};
};

// The fixture's jobs differ from each other on every page, and each is written with its own
// values: the test would see a job that took another's.
TEST_F(JobLists, EveryJobOfTheFixtureHasValuesOfItsOwnOnEveryPage) {
  const TKeys file = keysOf(writeList());
  for (int i = 1; i <= kJobs; ++i)
    for (int k = i + 1; k <= kJobs; ++k) {
      SCOPED_TRACE("jobs " + std::to_string(i) + " and " + std::to_string(k));
      const TKeys a = jobKeys(file, i), b = jobKeys(file, k);
      for (const char* part : {"BaseParam", "TransformRaysParam", "QVLParam"})
        EXPECT_NE(partOf(a, part), partOf(b, part)) << part;
      if (kFormats[i - 1] != TRayFormats::rfQVL && kFormats[k - 1] != TRayFormats::rfQVL) {
        EXPECT_NE(partOf(a, "GeometryParam"), partOf(b, "GeometryParam"));
      }
      for (const int format : {kFormats[i - 1], kFormats[k - 1]})
        EXPECT_NE(partOf(a, formatSection(format)), partOf(b, formatSection(format))) << formatSection(format);
    }
  const TKeys sphere = jobKeys(file, 2);
  EXPECT_EQ(sphere.at("[GeometryParam/RayTracer] Id"), "QVSphere");
  EXPECT_EQ(sphere.at("[GeometryParam/RayTracer/Param] fRadius"), "0.06");
  EXPECT_EQ(jobKeys(file, 3).at("[GeometryParam/RayTracer] Id"), "QVTestPass");
}

// Opened and saved unchanged, the list is the same list: every key of every job as written.
// Showing jobs, moving one, adding one and editing one on its pages changes that job alone;
// a job switched to the other tracer shows and keeps that tracer's values as a new job has
// them, not another job's. (Opening gave every job the tracer values of the last job read,
// and adding a job those of the job shown.)
TEST_F(JobLists, AnOpenedListKeepsEveryJobsOwnValuesThroughEveryEdit) {
  const fs::path original = writeList();
  const TKeys written = keysOf(original);
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  openList(g, answers, original);
  ASSERT_EQ(g.rGetJobs().size(), size_t(kJobs));
  saveAs(g, answers, dir / "same.gcj");
  EXPECT_EQ(differences(written, keysOf(dir / "same.gcj")), std::vector<std::string>{});
  EXPECT_EQ(readText(dir / "same.gcj"), readText(original));

  // Every job shown on the page in turn, then saved: nothing changes.
  for (int row = 1; row <= kJobs; ++row) g.JobListSG->setCurrentCell(row, 0);
  g.MSave->trigger();
  EXPECT_EQ(differences(written, keysOf(dir / "same.gcj")), std::vector<std::string>{});

  // Job 5 moved up: jobs 4 and 5 change places, nothing else.
  g.JobListSG->setCurrentCell(5, 0);
  g.MMoveJobUp->trigger();
  saveAs(g, answers, dir / "moved.gcj");
  {
    const TKeys moved = keysOf(dir / "moved.gcj");
    for (int i = 1; i <= kJobs; ++i) {
      const int was = i == 4 ? 5 : i == 5 ? 4 : i;
      EXPECT_EQ(differences(jobKeys(written, was), jobKeys(moved, i)), std::vector<std::string>{}) << "job " << i;
    }
  }

  // A new job after job 4 (job 5 of the file, shown): it starts from that job's values, and
  // every other job keeps its own.
  g.JobListSG->setCurrentCell(4, 0);
  answers
      .expectModal<TRudariridJobEntryForm>([](TRudariridJobEntryForm& f) {
        f.SelectSourceFileButton->click();
        f.DestFormatCB->setCurrentIndex(f.DestFormatCB->findText(QString::fromStdString(
            TRayFormats::sGetFormatString(TRayFormats::rfASAP))));
        f.RemarkEdit->setText("neu");
        f.OkButton->click();
      })
      .expectOpenFile((dir / "meas" / "b.qvr").string());
  g.MNewJob->trigger();
  ASSERT_EQ(g.rGetJobs().size(), size_t(kJobs + 1));
  answers.expectSaveFile((dir / "out" / "neu.dis").string());
  g.pGetJobParamForm()->SelectDestFileButton->click();
  g.Timer1Timer();
  saveAs(g, answers, dir / "added.gcj");
  {
    const TKeys added = keysOf(dir / "added.gcj");
    const TKeys fresh = jobKeys(added, 5);
    EXPECT_EQ(fresh.at("[BaseParam] Remark"), "neu");
    EXPECT_EQ(partOf(fresh, "GeometryParam"), partOf(jobKeys(written, 5), "GeometryParam"))
        << "the new job takes the tracer and values of the job it was made after";
    EXPECT_EQ(partOf(fresh, "TransformRaysParam"), partOf(jobKeys(written, 5), "TransformRaysParam"));
    for (int i = 1; i <= kJobs + 1; ++i) {
      if (i == 5) continue;
      const int was = i < 5 ? (i == 4 ? 5 : i) : (i == 6 ? 4 : i - 1);
      EXPECT_EQ(differences(jobKeys(written, was), jobKeys(added, i)), std::vector<std::string>{}) << "job " << i;
    }
  }

  // Edited on its pages, as a user does: job 2 (the sphere) gets another radius in the sphere's
  // own settings, job 3 (pass-through) the sphere instead and another ray count.
  g.JobListSG->setCurrentCell(2, 0);
  TGeometryParamForm* geometry = g.pGetJobParamForm()->pGetGeometryPage();
  ASSERT_EQ(geometry->coRayTracer->currentIndex(), 1);
  answers.expectModal<QDialog>([](QDialog& d) {
    auto* radius = d.findChild<TDoubleEdit*>("deRadius");
    ASSERT_NE(radius, nullptr);
    EXPECT_NEAR(radius->Value(), 60.0, 1e-3) << "the job's own radius, in mm";
    qvtest::vTypeKeys(*radius, "77");
    d.findChild<QPushButton*>("Ok")->click();
  });
  geometry->btSettings->click();
  g.JobListSG->setCurrentCell(3, 0);
  ASSERT_EQ(geometry->coRayTracer->currentIndex(), 0);
  geometry->coRayTracer->setCurrentIndex(1);
  answers.expectModal<QDialog>([](QDialog& d) {
    auto* radius = d.findChild<TDoubleEdit*>("deRadius");
    ASSERT_NE(radius, nullptr);
    EXPECT_NEAR(radius->Value(), 10.0, 1e-3) << "the sphere's values as a new job has them, not job 2's";
    d.findChild<QPushButton*>("btCancel")->click();
  });
  geometry->btSettings->click();
  auto* rays = static_cast<TLucidShapeParamForm*>(g.pGetJobParamForm()->pGetFormatPage())->pGetGenerateRaysPage();
  qvtest::vTypeKeys(*rays->deRayNumber, "1234");
  g.JobListSG->setCurrentCell(1, 0);
  saveAs(g, answers, dir / "edited.gcj");
  {
    const TKeys edited = keysOf(dir / "edited.gcj");
    std::vector<std::string> expected = {
        "[GeometryParam/RayTracer/Param] fRadius: '0.077' (was '0.06')"};
    EXPECT_EQ(differences(jobKeys(written, 2), jobKeys(edited, 2)), expected);
    const TKeys third = jobKeys(edited, 3);
    EXPECT_EQ(third.at("[GeometryParam/RayTracer] Id"), "QVSphere");
    EXPECT_EQ(third.at("[GeometryParam/RayTracer/Param] fRadius"), "0.01");
    EXPECT_EQ(third.at("[LucidShapeParam] RayNumber"), "1234");
    for (int i : {1, 4, 6, 7, 8, 9, 10, 11}) {
      const int was = i < 5 ? (i == 4 ? 5 : i) : (i == 6 ? 4 : i - 1);
      EXPECT_EQ(differences(jobKeys(written, was), jobKeys(edited, i)), std::vector<std::string>{}) << "job " << i;
    }
  }
  EXPECT_EQ(answers.uPending(), 0u);
}

// A job whose source is gone and whose relative path is not written is left out with the
// message naming the job and its own path, in the screen's language (the English one with its
// line break); the jobs around it open with their own sources and a save, asked first, leaves it out. No
// other job's container stands in for it (job 1's used to, and the save made it permanent).
TEST_F(JobLists, AJobWhoseSourceIsGoneIsLeftOutNamingItsOwnPath) {
  const fs::path file = dir / "three.gcj";
  {
    std::vector<TRudariridJobParam> jobs = {job(1), job(2), job(3)};  // b, a, b
    const std::string gone = (dir / "meas" / "gone.qvr").string();
    fs::copy_file(dir / "meas" / "a.qvr", gone);
    TRudariridJobEntry e = jobs[1].rGetJobEntry();
    e.vSetSourceFile(gone.c_str());
    jobs[1].vSetJobEntry(e);
    TRudariridJobFile::vSave(file.string(), jobs, ptJobList);
    QVMemIniFile ini(file.string());
    ini.vDeleteEntry("Job2/BaseParam", "SourceFileRelToPrj");
    ini.vOverwriteFile(file.string());
    fs::remove(gone);
  }
  const std::string gone = (dir / "meas" / "gone.qvr").string();
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    jobstest::LanguageGuard language(english);
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    answers.expectOpenFile(file.string())
        .expectMessage(english ? "Job 2 can not be loaded!\n(File '" + gone + "' not found)"
                               : "Auftrag 2 kann nicht geladen werden!\n(Datei '" + gone + "' nicht gefunden)");
    g.MOpenFile->trigger();
    EXPECT_EQ(answers.vsRequests().back(),
              std::string(english ? "message: Error: Job 2 can not be loaded!\n(File '"
                                  : "message: Fehler: Auftrag 2 kann nicht geladen werden!\n(Datei '") +
                  gone + (english ? "' not found)" : "' nicht gefunden)"));
    ASSERT_EQ(g.rGetJobs().size(), 2u);
    EXPECT_EQ(g.JobListSG->sGetCell(2, 1), "b.qvr");
    EXPECT_EQ(g.JobListSG->sGetCell(2, 2), "b.qvr");
    const fs::path saved = dir / (english ? "saved-en.gcj" : "saved-de.gcj");
    // The save leaves it out only when the user agrees.
    answers.expectMessage(english ? "could not be loaded and will be missing from the saved list:\n\nJob 2 can not"
                                  : "konnten nicht geladen werden und fehlen in der gespeicherten Liste:\n\nAuftrag 2 kann",
                          vcl::IDYES);
    saveAs(g, answers, saved);
    const TKeys written = keysOf(file), read = keysOf(saved);
    EXPECT_EQ(differences(jobKeys(written, 1), jobKeys(read, 1)), std::vector<std::string>{});
    EXPECT_EQ(differences(jobKeys(written, 3), jobKeys(read, 2)), std::vector<std::string>{});
    EXPECT_TRUE(jobKeys(read, 3).empty());
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

// The list the editor saved runs to the same files as the list it came from, byte for byte,
// with every job's own tracer in its protocol. In the editor it is run, stopped in job 6 (the
// window and the protocol say so; job 6 leaves nothing) and run again to the same files.
TEST_F(JobLists, TheSavedListRunsAsTheListItCameFromAlsoAfterAStop) {
  const fs::path original = writeList();
  run(original);
  const fs::path expected = keepOutputs("expected");
  for (int k = 1; k < kJobs; k += 2) {
    // Each sphere job's protocol names its own radius.
    const std::string protocol = readText(expected / ("j" + std::to_string(k + 1) + "_" +
                                                      TRayFormats::sGetFormatExtension(kFormats[k]) + "_log.txt"));
    char radius[64];
    std::snprintf(radius, sizeof radius, "Radius: %e", double(float(0.05 + 0.01 * k)));
    EXPECT_NE(protocol.find(radius), std::string::npos) << radius << "\n" << protocol;
  }

  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  openList(g, answers, original);
  saveAs(g, answers, dir / "copy.gcj");
  gate.vCloseAt("j6.");
  answers.expectModal<TRudariridJobProcessForm>([&](TRudariridJobProcessForm& f) {
    ASSERT_TRUE(gate.bWaitUntilReached());
    f.Timer1Timer();
    EXPECT_EQ(f.JobNrEdit->text(), "6 \\ 10");
    answers.expectMessage("Konvertierung abbrechen?", vcl::IDOK);
    f.btStop->click();
    ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
    f.Timer1Timer();
    EXPECT_EQ(f.iGetControlState(), 0);
    EXPECT_EQ(f.JobNrEdit->text(), "6 \\ 10");
    EXPECT_EQ(f.edRemark->text(), "Vom Benutzer abgebrochen");
    EXPECT_EQ(f.CurrentRayCountEdit->text(), "");
    EXPECT_NE(f.edStart->text(), "");
    EXPECT_NE(f.edEnde->text(), "");
    EXPECT_TRUE(f.Memo1->toPlainText().endsWith(
        "Vom Benutzer abgebrochen bei Auftrag 6 von 10.\nDie Aufträge 6 bis 10 wurden nicht ausgeführt.\n"))
        << f.Memo1->toPlainText().right(300).toStdString();
    f.btClose->click();
  });
  g.MStartConversion->trigger();
  std::string before;
  for (int k = 0; k < 5; ++k) {
    const std::string ext = TRayFormats::sGetFormatExtension(kFormats[k]);
    const std::string name = "j" + std::to_string(k + 1) + "." + ext;
    EXPECT_TRUE(fs::exists(dir / "out" / name)) << name;
    before += "Auftrag " + std::to_string(k + 1) + ": " + (dir / "out" / name).string() + "\n";
    const fs::path excluded = dir / "out" / ("j" + std::to_string(k + 1) + "_excluded." + ext);
    if (fs::exists(excluded))
      before += "Auftrag " + std::to_string(k + 1) + " (ausgeschlossene Strahlen): " + excluded.string() + "\n";
    before += "Auftrag " + std::to_string(k + 1) + " (Protokoll): " +
              (dir / "out" / ("j" + std::to_string(k + 1) + "_" + ext + "_log.txt")).string() + "\n";
  }
  for (int k = 5; k < kJobs; ++k)
    EXPECT_FALSE(fs::exists(dir / "out" / ("j" + std::to_string(k + 1) + "." +
                                           TRayFormats::sGetFormatExtension(kFormats[k]))));

  // Run again: the files of jobs 1 to 5 (rays, rejected rays, protocols) are offered for
  // overwriting, and the
  // run ends with the files of the list it came from.
  gate.vReset();
  answers.expectMessage(before, vcl::IDOK);  // the whole list: in the box, or behind "Details..." when long
  answers.expectModal<TRudariridJobProcessForm>([&](TRudariridJobProcessForm& f) {
    ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(120)));
    f.Timer1Timer();
    EXPECT_TRUE(f.pGetJobProcess()->bIsCompleted());
    EXPECT_EQ(f.JobNrEdit->text(), "10 \\ 10");
    f.btClose->click();
  });
  g.MStartConversion->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_EQ(answers.vsRequests().at(answers.vsRequests().size() - 2).rfind(
                "message: Warnung: Folgende Dateien werden überschrieben:\nAuftrag 1: ", 0),
            0u);
  expectSameOutputs(expected, dir / "out");
}

}  // namespace

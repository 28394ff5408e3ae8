// The ASAP conversion dialog's Start (offscreen, save dialog answered) beside the bare
// engine: the same generator class, container, configuration and folder, 10^6 rays written
// from a sample container of about 10^7 rays. The dialog pumps messages, polls Cancel,
// shows progress and runs its clock; this measures what that costs.
//
// Run: conversion_dialog_bench [--benchmark_filter=...]; files go to $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <filesystem>
#include <string>

#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TFromQVRtoForms.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TRayFormatGenerators.h"
#include "TTransformations.h"
#include "VclAnswers.h"

namespace {

constexpr int32_t kRays = 1'000'000;

std::filesystem::path folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("conversion_dialog_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Every save dialog chooses the target; nothing else is asked.
class TBenchAnswers : public vcl::TAnswers {
 public:
  std::string target;
  int iMessageBox(const vcl::TMessageRequest&) override { return vcl::IDOK; }
  bool bFileDialog(const vcl::TFileDialogRequest&, vcl::TFileDialogAnswer& answer) override {
    answer.vsFiles = {target};
    return true;
  }
  bool bInputQuery(const std::string&, const std::string&, std::string&, QWidget*) override { return false; }
  bool bChooseColor(uint32_t&, QWidget*) override { return false; }
  bool bPrintSetup(QPrinter&, QWidget*) override { return false; }
  bool bOpenDocument(const std::string&, std::string&) override { return false; }
  int iShowModal(QDialog&) override { return vcl::mrCancel; }
};

struct World {
  std::string container = (folder() / qvsample::kSampleName).string();
  std::string target = (folder() / "out.dis").string();
  Gyra::TImageRayFileRead reader;
  TBenchAnswers answers;
  vcl::TAnswersGuard guard{&answers};
  World() {
    static int argc = 1;
    static char name[] = "conversion_dialog_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    qvsample::TSampleOptions o;
    o.dRaysPerLumen = 10000.0;  // about 10^7 source rays
    qvsample::writeSampleContainer(container, o);
    const std::string config = qvsample::writeDemoConfiguration(folder().string(), container);
    QVMemIniFile ini(config);
    ini.vWriteString("RayTracer/RayTracer0", "Library", PASS_TRACER);
    ini.vOverwriteFile(config);
    getGyraGlobalConfig().Init(config);
    reader.vOpen(container.c_str(), true, true);
    answers.target = target;
  }
  ~World() {
    reader.vClose();
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
  }
  static World& get() {
    static World w;
    return w;
  }
};

void BM_AsapDialogStart(benchmark::State& state) {
  World& w = World::get();
  TFromQVRtoASAPForm form(nullptr, &w.reader);
  form.deStrahlenanzahl->SetValue(kRays);
  form.deZiellichtstrom->SetValue(1000.0);
  for (auto _ : state) {
    form.btStart->click();
    if (form.iGetState() != TFromQVRtoRayFileForm::kFinished) state.SkipWithError("conversion not finished");
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  state.counters["source_rays"] = double(w.reader.llGetNumberRays());
}

// What the dialog's Start does with the generator, without the dialog.
void BM_AsapEngine(benchmark::State& state) {
  World& w = World::get();
  for (auto _ : state) {
    Gyra::TRayAsapGenerator2 g(false, &w.reader, w.target.c_str(), 0, 1000.0, kRays, 0, false, "");
    g.vReadConfig(&w.reader.rGetHeader());
    g._vLoadRayTracer(nullptr);
    g.vSetSaveIgnoredRays(false);
    TTransformRaysParam transform;
    transform.vReadIni(nullptr, "BasisGenerator");
    g.vSetTransformRaysParam(transform);
    g.vStartConversion(w.reader.rGetDataSize());
    for (int i = 0; i < w.reader.iGetNumberImages(); ++i) g.vAppendRays(*w.reader.pReadImage(i));
    g.vStopConversion();
    if (g.iGetRayCount() != kRays) state.SkipWithError("wrong ray count");
  }
  state.SetItemsProcessed(state.iterations() * kRays);
}

}  // namespace

// Interleaved repetitions, so that both see the same machine load.
BENCHMARK(BM_AsapEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_AsapDialogStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

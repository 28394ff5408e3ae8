// Fuzz entry of the readers of the result windows (Qt offscreen, every question answered
// at once): the first input byte picks what the rest is, by its value modulo 3.
//   0: a result file (".qvl" header ini) loaded into every page of the result window,
//      then emptied again.
//   1: a spectrum file imported into the result window's spectral page; the second byte
//      picks its ending (".zez", ".spectrum", ".isd", ".txt", ".qvl", ".qvs").
//   2: a measurement project file whose main measurement (the second byte) the
//      measurement result window takes its user template from.
// Counts and names come from the file: anything but a clean result or an error is a
// finding, and so is memory the file cannot stand for.
#include <QApplication>
#include <QEvent>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "QVSpecFileLibrary.h"
#include "SpectralSections.h"
#include "TGyra530Config.h"
#include "TGyraResultForm.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"
#include "TMeasureResultForm.h"
#include "VclAnswers.h"
#include "qvexception.h"

namespace {

namespace fs = std::filesystem;

// Nobody is there: every box gets the answer of a closed window, no dialog opens.
class TNobody : public vcl::TAnswers {
 public:
  int iMessageBox(const vcl::TMessageRequest& r) override { return vcl::iMessageBoxCancelAnswer(r.uFlags); }
  bool bFileDialog(const vcl::TFileDialogRequest&, vcl::TFileDialogAnswer&) override { return false; }
  bool bInputQuery(const std::string&, const std::string&, std::string&, QWidget*) override { return false; }
  bool bChooseColor(uint32_t&, QWidget*) override { return false; }
  bool bPrintSetup(QPrinter&, QWidget*) override { return false; }
  bool bOpenDocument(const std::string&, std::string&) override { return false; }
  int iShowModal(QDialog&) override { return vcl::mrCancel; }
};

TGyraResultForm* gResult = nullptr;
TMeasureResultForm* gMeasure = nullptr;

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A project "P" of one measurement whose result is a small LID file: showing it once
// makes the measurement window's pages.
void writeProject(const fs::path& base) {
  put(base / "projects" / "P" / "project.prj",
      "[MeasureProject/MeasureList]\nCount=1\n"
      "[MeasureProject/MeasureList/Measure0]\nFilename=M\nMeasureReady=1\n"
      "[MeasureProject/MeasureList/Measure0/MeasureType]\nType=1\nSaveRays=0\n");
  put(base / "projects" / "P" / "M.qvl",
      "[Allgemein]\nKunde=K\n[Lvk]\nLichtstrom=1000\nMc=4\nDc=90\nNg=4\nDg=60\n"
      "[Lvk/Data]\nBasis=1000\n0=318 275 159 0\n1=318 275 159 0\n2=318 275 159 0\n3=318 275 159 0\n");
}

void resultFile(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::write("result.qvl", data, size);
  (void)gResult->iReadFile(file, true);
  qv::deleteError();
  (void)gResult->iReadFile("", false);
  qv::deleteError();
}

void spectrum(const uint8_t* data, size_t size) {
  if (size < 1) return;
  static const char* const kNames[] = {"in.zez", "in.spectrum", "in.isd", "in.txt", "in.qvl", "in.qvs"};
  const std::string file = fuzzsupport::write(kNames[data[0] % 6], data + 1, size - 1);
  try {
    std::vector<double> wavelengths, values;
    spectral::TColorMeasures colors;
    spectral::TSpectrumInfo info;
    bool integral = false;
    if (gResult->bImportSpectrum(file, wavelengths, values, colors, info, integral) &&
        (wavelengths.empty() || wavelengths.size() != values.size()))
      __builtin_trap();
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

void projectTemplate(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const std::string file = fuzzsupport::write("template.prj", data + 1, size - 1);
  try {
    gMeasure->vLoadTemplate(file, data[0] % 4);
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

}  // namespace

// The widgets library and the utility library each link the basics library in, so both
// carry its classes' tables: the same definitions twice, not a fault of the readers. Qt
// and the font lookup fill caches input by input: a leak check after every input would
// take most of the time and report those caches.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0:detect_leaks=0"; }
// Where leak checks are asked for all the same (ASAN_OPTIONS=detect_leaks=1): the checker of
// clang 14 can crash reading the thread-local storage of this system's C library ("Tracer
// caught signal 11", exit code 1 at every run), so it is kept out of it; what the system's
// libraries keep there or never free (font lookup, GLib, the print system, the C library's
// list of thread-local destructors) is no finding.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libcups.so\n"
         "leak:__cxa_thread_atexit_impl\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "resultforms_fuzz";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  static TNobody nobody;
  vcl::pInstallAnswers(&nobody);

  const fs::path base = fuzzsupport::folder();
  // Report files of the measurement window stay in the private folder too.
  ::setenv("QV_REPORT_DIR", (base / "reports").c_str(), 1);
  fs::copy_file(RAYSMITH_RESULT_TEMPLATE, base / "Template.ini");
  fs::copy_file(RAYSMITH_MEASURE_TEMPLATE, base / "ProjectMeasureResultTemplate.ini");
  fs::copy_file(RAYSMITH_PROJECT_TEMPLATE, base / "ProjectInfoTemplate.ini");
  writeProject(base);
  put(base / "config.ini", "[Path]\nBasePath=" + base.string() + "/\n[ProjectEditor]\nDirectory=" +
                               (base / "projects").string() + "\nTemplateFile=ProjectInfoTemplate.ini\n");
  getGyraGlobalConfig().Init((base / "config.ini").string());
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);

  gResult = new TGyraResultForm(nullptr, (base / "Template.ini").string(), nullptr,
                                TGyraResultForm::kButtonLaden | TGyraResultForm::kButtonSpeichern,
                                TGyraResultForm::kKindBoth, false, 1);
  gMeasure = new TMeasureResultForm(nullptr, 1);
  TMeasureProjectName project;
  project.vSetName("P");
  gMeasure->vShowMeasure(project, {0, -1, "M", "M"});
  // Without its pages the window never reads a template: the harness, not an input, is broken.
  if (gMeasure->PageControl1->count() == 0) std::abort();
  qv::deleteError();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: resultFile(data + 1, size - 1); break;
    case 1: spectrum(data + 1, size - 1); break;
    default: projectTemplate(data + 1, size - 1); break;
  }
  // What the program's event loop would do between two files, which the fuzzer has no loop
  // for: the events posted meanwhile (layouts, updates, queued calls) are delivered, else
  // they pile up and every later input is slower; then the widgets a page replaced go.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}

// raysmith-manual WORKFOLDER OUTFOLDER MANUAL.md...: the user manuals as PDF files. Writes
// the demo into WORKFOLDER, takes the pictures of the main windows there offscreen (one
// set per language) and turns each Markdown manual into OUTFOLDER/<its name>.pdf. A
// manual whose name begins with "Bedienungsanleitung" is German, any other English.
// Runs at build time from the build tree's bin/, where the plug-ins the demo names lie.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ManualPdf.h"
#include "ManualScreens.h"
#include "SampleData.h"
#include "TLanguage.h"
#include "VclApplication.h"
#include "qvexception.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: raysmith-manual WORKFOLDER OUTFOLDER MANUAL.md...\n");
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]), out = fs::absolute(argv[2]);
  std::vector<fs::path> manuals;
  for (int i = 3; i < argc; ++i) manuals.push_back(fs::absolute(argv[i]));
  // A build never opens a window, and keeps its reports and registry in its own folder.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("QV_REPORT_DIR", (work / "reports").c_str(), 1);
  setenv("QV_REGISTRY_FILE", (work / "registry.ini").c_str(), 1);
  // The converter reads its access level and language from the program's arguments when its
  // main window is made: the application's arguments say so, the language set per pass.
  static char level[] = "-x", germanArg[] = "-g", englishArg[] = "-e";
  char* arguments[] = {argv[0], level, germanArg, nullptr};
  int qtArgc = 3;
  QApplication app(qtArgc, arguments);
  vcl::vInitProgram(1, argv, "Raysmith", "759637");
  try {
    std::error_code ec;
    fs::remove_all(work / "demo", ec);
    fs::create_directories(work / "reports");
    fs::create_directories(out);
    const fs::path demo = work / "demo";
    qvsample::writeDemo(demo.string());
    fs::copy_file(demo / qvsample::kDemoConfigName, demo / "qvrviewer.ini", fs::copy_options::overwrite_existing);

    for (const bool german : {true, false}) {
      bool wanted = false;
      for (const fs::path& m : manuals) wanted = wanted || (m.filename().string().rfind("Bedienungsanleitung", 0) == 0) == german;
      if (!wanted) continue;
      german ? TLanguage::setDeutsch() : TLanguage::setEnglisch();
      arguments[2] = german ? germanArg : englishArg;
      const fs::path base = work / (german ? "de" : "en");
      const manual::TScreens screens = manual::tWriteScreens(demo.string(), (base / "images").string());
      for (const std::string& p : screens.vsProblems) {
        std::fprintf(stderr, "raysmith-manual: warning (%s): %s\n", german ? "de" : "en", p.c_str());
      }
      for (const fs::path& m : manuals) {
        if ((m.filename().string().rfind("Bedienungsanleitung", 0) == 0) != german) continue;
        manual::TPdfText text;
        text.sTitle = german ? "Raysmith – Bedienungsanleitung" : "Raysmith – User manual";
        text.sPageFormat = german ? "Seite %d von %d" : "Page %d of %d";
        text.sContents = german ? "Inhalt" : "Contents";
        const fs::path pdf = out / (m.stem().string() + ".pdf");
        const manual::TPdfResult result = manual::tWriteManualPdf(m.string(), base.string(), pdf.string(), text);
        std::printf("%s: %d pages, %zu pictures\n", pdf.c_str(), result.iPages, screens.vsWritten.size());
      }
    }
    return 0;
  } catch (const qv::Error& e) {
    std::fprintf(stderr, "raysmith-manual: %s\n", e.fullText().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raysmith-manual: %s\n", e.what());
  }
  return 1;
}

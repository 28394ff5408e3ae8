// Fuzz entry of the open dialog's previews: the first input byte picks the file's extension
// (pictures read directly: ".bmp", ".ico", ".jpg", ".gif"; plane files ".pf", ".puc",
// ".pus", ".pcf", ".tix"; LIDs ".qvl"; containers ".qvr"), the rest is the file. The
// plane-file information is asked for by path, and the preview thread builds the preview of
// the file as the dialog asks for it when the user selects it. A preview is built or
// refused; a crash, a hang, a picture larger than the preview area or memory the file's
// bytes cannot stand for is a finding.
#include <QGuiApplication>
#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFolder.h"
#include "TPreviewGenerator.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {
const QSize kTarget(160, 120);
TPreviewGenerator* gGenerator = nullptr;
}  // namespace

// The font library keeps caches it never frees, made when the first text is drawn.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "preview_fuzz";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
  gGenerator = new TPreviewGenerator();
  gGenerator->vSetTargetSize(kTarget);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kExt[] = {".bmp", ".ico", ".jpg", ".gif", ".pf", ".puc", ".pus", ".pcf", ".tix", ".qvl", ".qvr"};
  const std::string file = fuzzsupport::write(std::string("preview") + kExt[data[0] % std::size(kExt)], data + 1, size - 1);

  uint32_t readable = 0, type = 0;
  if (ulImage_GetFileInfoW(qvutils::toUtf16(file).c_str(), &readable, &type) != 0 || (readable && type > 5))
    __builtin_trap();
  vError_Delete();

  gGenerator->vSetPendingPath(file);
  // A build that does not end is a finding (the fuzzer's own time limit catches it).
  while (!gGenerator->bWaitIdle(1000)) {
  }
  QImage picture;
  if (gGenerator->bTakePicture(picture) && !picture.isNull() && TPreviewGenerator::bIsDirectFormat(file) == false &&
      (picture.width() > kTarget.width() || picture.height() > kTarget.height()))
    __builtin_trap();
  return 0;
}

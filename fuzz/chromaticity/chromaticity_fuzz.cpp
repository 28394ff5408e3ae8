// Fuzz entry of the chromaticity diagram control's settings and graphic-objects file: the
// input is the file. A control (offscreen) loads it, draws itself, saves it and loads the
// saved file again; its persistent state is loaded from the same bytes as a blob. Counts and
// values come from the file: a line the control cannot use is skipped, and anything else
// (a crash, a hang, a count that builds millions of points) is a finding.
#include <QApplication>
#include <QByteArray>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "CQVHorseshoeViewAxCtrl.h"
#include "FuzzFolder.h"

namespace {
// The control draws nothing below 200 pixels either way: just above, so the diagram, the
// grid, the marks and every object are drawn, and quickly.
constexpr int kWidth = 216, kHeight = 204;
}  // namespace

// The font library keeps caches it never frees, made when the first text is drawn.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "chromaticity_fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  // At the harness's size a control of default settings draws its diagram: a picture of one
  // colour would mean no input reaches the drawing code.
  CQVHorseshoeViewAxCtrl probe;
  probe.resize(kWidth, kHeight);
  probe.Initialise();
  const QImage drawn = probe.RenderImage(1, true);
  if (drawn.isNull() || drawn.pixel(0, 0) == drawn.pixel(kWidth / 2, kHeight / 2)) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::write("settings.txt", data, size);
  {
    auto ctrl = std::make_unique<CQVHorseshoeViewAxCtrl>();
    ctrl->resize(kWidth, kHeight);
    ctrl->Initialise();
    ctrl->LoadFile(file);
    (void)ctrl->RenderImage(1, true);
    const std::string saved = (fuzzsupport::folder() / "saved.txt").string();
    if (ctrl->SaveFile(saved, true) == 1) {
      const size_t objects = ctrl->Objects().size();
      auto again = std::make_unique<CQVHorseshoeViewAxCtrl>();
      again->Initialise();
      if (again->LoadFile(saved) != 1 || again->Objects().size() != objects) __builtin_trap();
    }
  }
  // The same bytes as the control's persistent state, behind the header it expects.
  QByteArray blob(16, '\0');
  qToLittleEndian<uint32_t>(0x00040001, blob.data());
  qToLittleEndian<uint32_t>(4, blob.data() + 4);
  qToLittleEndian<uint32_t>(uint32_t(size + 4), blob.data() + 8);
  qToLittleEndian<uint32_t>(uint32_t(size + 4), blob.data() + 12);
  blob.append(reinterpret_cast<const char*>(data), qsizetype(size));
  blob.append(4, '\0');
  auto state = std::make_unique<CQVHorseshoeViewAxCtrl>();
  state->resize(kWidth, kHeight);
  state->LoadState(blob);
  (void)state->RenderImage(1, true);
  return 0;
}

#include "QVRViewerMain.h"

#include <QTimer>
#include <string>
#include <vector>

#include "TItemViews.h"
#include "TQVRViewerForm.h"
#include "VclApplication.h"

int iQVRViewerMain(int argc, char** argv, const std::function<void(TQVRViewerForm&)>& onShown) {
  // The container page shows images, image planes and spectra with their own views.
  qvr::TItemViewsGuard itemViews;
  const std::vector<std::string> args(argv, argv + argc);
  return vcl::iRunProgram(argc, argv, "QVR Viewer", "1.0", [&]() -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<TQVRViewerForm>(nullptr, args);
    // A failed start-up has shown its message: the program ends here.
    if (form->bTerminateRequested()) return nullptr;
    if (onShown) {
      TQVRViewerForm* raw = form.get();
      QTimer::singleShot(0, raw, [raw, onShown] { onShown(*raw); });
    }
    return form;
  });
}

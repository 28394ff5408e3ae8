#include "RaysmithMain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "TRudariridMainform.h"
#include "VclApplication.h"
#ifdef RAYSMITH_ITEM_VIEWS
#include "TItemViews.h"
#endif

int iRaysmithMain(int argc, char** argv, const std::function<void(TRudariridMainform&)>& onShown) {
#ifdef RAYSMITH_ITEM_VIEWS
  // The "Zusatzdaten" pages show pictures, image planes and spectra with the viewer's own views.
  qvr::TItemViewsGuard itemViews;
#endif
  return vcl::iRunProgram(argc, argv, "Raysmith", "759637", [onShown]() -> std::unique_ptr<QWidget> {
    auto form = std::make_unique<TRudariridMainform>(nullptr);
    // A narrow bar at the top left, as wide as the screen.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = screen ? screen->availableGeometry().width() : 1024;
    form->setGeometry(0, 0, width, TRudariridMainform::kHeight);
    form->move(0, 0);
    if (onShown) {
      TRudariridMainform* raw = form.get();
      QTimer::singleShot(0, raw, [raw, onShown] { onShown(*raw); });
    }
    return form;
  });
}

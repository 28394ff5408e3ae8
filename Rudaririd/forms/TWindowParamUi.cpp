#include "TWindowParamUi.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "VclAnswers.h"

namespace raysmith {

namespace {
bool bWindowThread() { return QCoreApplication::instance() && QThread::currentThread() == qApp->thread(); }
}  // namespace

void TWindowParamUi::vShowMessage(const std::string& caption, const std::string& text) {
  if (!bWindowThread()) return;
  vcl::iMessageBox(text, caption, vcl::MB_OK | vcl::MB_ICONERROR);
}

void TWindowParamUi::vSetWaitCursor(bool wait) {
  if (!bWindowThread()) return;
  if (wait)
    _vCursors.push_back(std::make_unique<vcl::TWaitCursor>());
  else if (!_vCursors.empty())
    _vCursors.pop_back();
}

namespace {
// The living windows' handlers, oldest first, and what was installed before the first.
std::vector<TWindowParamUi*> gLiving;
TParamUi* gBefore = nullptr;
}  // namespace

TWindowParamUiInstall::TWindowParamUiInstall() {
  if (gLiving.empty()) gBefore = TParamUi::pGet();
  gLiving.push_back(&_ui);
  TParamUi::vInstall(&_ui);
}

TWindowParamUiInstall::~TWindowParamUiInstall() {
  gLiving.erase(std::remove(gLiving.begin(), gLiving.end(), &_ui), gLiving.end());
  TParamUi::vInstall(gLiving.empty() ? gBefore : gLiving.back());
}

}  // namespace raysmith

// The parameter classes' notices ("no spectrum in this file", the wait cursor) on the
// window's thread: message boxes through the answer seam and the hourglass. Other threads
// (job threads) stay silent, as without a handler. A main window holds one install. The
// boxes have one OK button and no owner window, as the parameter classes ask.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TParamUi.h"
#include "VclForms.h"

namespace raysmith {

class TWindowParamUi : public TParamUi {
 public:
  void vShowMessage(const std::string& caption, const std::string& text) override;
  void vSetWaitCursor(bool wait) override;

 private:
  std::vector<std::unique_ptr<vcl::TWaitCursor>> _vCursors;
};

// Installs the window handler for the life of this object. Windows may end in any order: the
// newest living one answers, and after the last the handler from before the first is back.
class TWindowParamUiInstall {
 public:
  TWindowParamUiInstall();
  ~TWindowParamUiInstall();
  TWindowParamUiInstall(const TWindowParamUiInstall&) = delete;
  TWindowParamUiInstall& operator=(const TWindowParamUiInstall&) = delete;

 private:
  TWindowParamUi _ui;
};

}  // namespace raysmith

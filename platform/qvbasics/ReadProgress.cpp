#include "ReadProgress.h"

#include <utility>

#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

namespace {
thread_local TReadProgressGuard* tInnermost = nullptr;
}  // namespace

TReadProgressGuard::TReadProgressGuard(TObserver observer) : _observer(std::move(observer)), _outer(tInnermost) {
  tInnermost = this;
}

TReadProgressGuard::~TReadProgressGuard() { tInnermost = _outer; }

void vReportRead(int64_t done, int64_t total) {
  if (!tInnermost || !tInnermost->_observer || tInnermost->_observer(done, total)) return;
  throw error(kReadCancelled, "ReadProgress", __LINE__, "%s",
              TLanguage::TLanguageString("Abgebrochen", "Cancelled"));
}

}  // namespace qv

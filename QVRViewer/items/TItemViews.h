// The image, image-plane and spectrum views in place of the item pane's stand-ins.
#pragma once

#include "TDataItemStandInForm.h"

namespace qvr {
// Makes the image (1), image-plane (2) and spectrum (3) views; null for other types.
TDataItemControl* pMakeRichItemView(int type, QWidget* owner, bool readOnly, int8_t accessLevel);
// Installs pMakeRichItemView as the pane's view maker (hosts call it once at start);
// returns the maker installed before.
TItemViewMaker pInstallItemViews();

// Installs the views for a scope (tests), restoring the previous maker after.
class TItemViewsGuard {
 public:
  TItemViewsGuard() : _previous(pInstallItemViews()) {}
  ~TItemViewsGuard() { pSetItemViewMaker(_previous); }
  TItemViewsGuard(const TItemViewsGuard&) = delete;
  TItemViewsGuard& operator=(const TItemViewsGuard&) = delete;

 private:
  TItemViewMaker _previous;
};
}  // namespace qvr

#include "TItemViews.h"

#include "TDataItemImageForm.h"

namespace qvr {

TDataItemControl* pMakeRichItemView(int type, QWidget* owner, bool readOnly, int8_t) {
  switch (type) {
    case itImage: return new TDataItemImageForm(owner, readOnly);
    default: return nullptr;
  }
}

TItemViewMaker pInstallItemViews() { return pSetItemViewMaker(&pMakeRichItemView); }

}  // namespace qvr

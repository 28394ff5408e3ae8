#include "TItemViews.h"

#include "TDataItemImageForm.h"
#include "TDataItemPicShowForm.h"

namespace qvr {

TDataItemControl* pMakeRichItemView(int type, QWidget* owner, bool readOnly, int8_t) {
  switch (type) {
    case itImage: return new TDataItemImageForm(owner, readOnly);
    case itImagePlane: return new TDataItemPicShowForm(owner, readOnly);
    default: return nullptr;
  }
}

TItemViewMaker pInstallItemViews() { return pSetItemViewMaker(&pMakeRichItemView); }

}  // namespace qvr

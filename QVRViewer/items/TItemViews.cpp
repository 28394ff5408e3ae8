/*
 * Maps an item type to a new view widget and registers that function as the view maker, so the
 * pane can create these views without naming their classes.
 */
#include "TItemViews.h"

#include "TDataItemImageForm.h"
#include "TDataItemPicShowForm.h"
#include "TDataItemSpectrumForm.h"

namespace qvr {

TDataItemControl* pMakeRichItemView(int type, QWidget* owner, bool readOnly, int8_t accessLevel) {
  switch (type) {
    case itImage: return new TDataItemImageForm(owner, readOnly);
    case itImagePlane: return new TDataItemPicShowForm(owner, readOnly);
    case itSpectrum: return new TDataItemSpectrumForm(owner, uint8_t(accessLevel), readOnly);
    default: return nullptr;
  }
}

TItemViewMaker pInstallItemViews() { return pSetItemViewMaker(&pMakeRichItemView); }

}  // namespace qvr

#include "TLvkFilterForms.h"

#include "QVLvkAPI.h"

namespace qvplugin {
int iShowPlaneProjForm(TLvkFilterPlaneProj&) { return QVLVKFILTER_NO_FORM; }
}  // namespace qvplugin

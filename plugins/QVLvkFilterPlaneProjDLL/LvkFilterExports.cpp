// The exported entry points of the LID filter library: thin forwards onto its one filter
// object (the attribute functions are those of AttributeExports.cpp). Errors raised inside
// pass through to the host's call site.
#include "AttributeExports.h"
#include "TLvkFilter.h"

namespace {
TLvkFilter& filter() { return rLvkFilterPlugin(); }
}  // namespace

TAttributeData& rPluginAttributeData() { return rLvkFilterPlugin().rGetAttributeData(); }

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iStart(const char* destination) { return filter().iStart(destination); }
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iShowParameterForm() { return filter().iShowParameterForm(); }

// Global form pointers the plug-in interface exports; they stay null and no host reads them.
QVPLUGIN_EXPORT void* _LvkFilterPlaneProjForm = nullptr;
QVPLUGIN_EXPORT void* _LvkFilterPosListParamForm = nullptr;

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iInitialize(void* hostContext, QVLVKHOST_FUNC* host, QVLVKFILTER_FUNC* table) {
  filter().iInitialize(hostContext, host);
  if (!table) return 0;
  table->ulSize = sizeof(QVLVKFILTER_FUNC);
  table->iStart = iStart;
  vFillAttributeSlots(*table);
  table->iShowParameterForm = iShowParameterForm;
  return 0;
}

// The frame's own pass-through tracer: the same exports, block loop and virtual call per
// ray as the real tracers, with nothing traced.
#include "TRayTracer.h"

#ifdef QVPLUGIN_WITH_FORMS
#include "TRayTracerDialog.h"

// The frame opens the library's dialog; this tracer has none to offer.
namespace qvplugin {
int iRunRayTracerDialog(TRayTracer&, QWidget*, int32_t, int32_t* changed) {
  if (changed) *changed = 0;
  return TRayTracer::kNoForm;
}
}  // namespace qvplugin
#endif

TRayTracer& rRayTracerPlugin() {
  static TRayTracer tracer;
  return tracer;
}

#include "TRayTracerForms.h"

#include "TRayTracer.h"

namespace qvplugin {
int iShowRayTracerForm(TRayTracer&, int32_t, int32_t* changed) {
  if (changed) *changed = 0;
  return TRayTracer::kNoForm;
}
}  // namespace qvplugin

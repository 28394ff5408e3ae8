// The exported entry points of a ray-tracer library: thin forwards onto its one tracer
// object (the attribute functions are those of AttributeExports.cpp). Only these names
// leave the library; everything else is hidden.
#include "AttributeExports.h"
#include "TRayTracer.h"

namespace {
TRayTracer& tracer() { return rRayTracerPlugin(); }
}  // namespace

TAttributeData& rPluginAttributeData() { return rRayTracerPlugin().rGetAttributeData(); }

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL ResetDefault() { return tracer().ResetDefault(); }
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iStart() { return tracer().iStart(); }
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iStop() { return tracer().iStop(); }
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iCalculate(const float* rays, int32_t count, float* accepted,
                                                 int32_t* acceptedCount, float* rejected) {
  return tracer().iCalculate(reinterpret_cast<const TRay*>(rays), count, reinterpret_cast<TRay*>(accepted),
                             acceptedCount, reinterpret_cast<TRay*>(rejected));
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iShowParameterForm(int32_t readOnly, int32_t* changed) {
  return tracer().iShowParameterForm(readOnly, changed);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeName(const char* key, char* buffer, int32_t length) {
  return rPluginAttributeData().iGetAttributeName(key, buffer, length);
}

// The table is this platform's size (pointer-sized slots); any other size is refused
// and the table left untouched, so a host never reads a layout it did not ask for.
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iInitialize(void* hostContext, QVRAYTRACERHOST_INFO* host,
                                                  QVRAYTRACER_FUNC* table, int32_t tableSize) {
  if (!table || tableSize != static_cast<int32_t>(sizeof(QVRAYTRACER_FUNC))) return -1;
  tracer().iInitialize(hostContext, host);
  vFillRayTracerTable(*table, ResetDefault, iStart, iStop, iCalculate, iShowParameterForm, iGetAttributeName);
  return 0;
}

// The exported entry points of a ray-tracer library: thin forwards onto its one tracer
// object. Only these names leave the library; everything else is hidden.
#include "TRayTracer.h"

namespace {
TRayTracer& tracer() { return rRayTracerPlugin(); }
TAttributeData& store() { return rRayTracerPlugin().rGetAttributeData(); }
}  // namespace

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
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeString(const char* key, char* buffer, int32_t length) {
  return store().iGetAttributeString(key, buffer, length);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributePtr(const char* key, intptr_t* value) {
  return store().iGetAttributePtr(key, value);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeLong(const char* key, int32_t* value) {
  return store().iGetAttributeLong(key, value);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeFloat(const char* key, float* value) {
  return store().iGetAttributeFloat(key, value);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetAttributeString(const char* key, const char* value) {
  return store().iSetAttributeString(key, value, QVPLUGIN_LANGUAGE_GERMAN);  // hosts set the German value
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetAttributePtr(const char* key, intptr_t value) {
  return store().iSetAttributePtr(key, value);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetAttributeLong(const char* key, int32_t value) {
  return store().iSetAttributeLong(key, value);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetAttributeFloat(const char* key, float value) {
  return store().iSetAttributeFloat(key, value);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeInfo(const char* key, int32_t* type, int32_t* readOnly,
                                                        int32_t* length) {
  return store().iGetAttributeInfo(key, type, readOnly, length);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeName(const char* key, char* buffer, int32_t length) {
  return store().iGetAttributeName(key, buffer, length);
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iStartGetRWAttributeKeys() {
  store().vStartGetRWAttributeKeys();
  return 0;
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetNextRWAttributeKey(char* key) { return store().iGetNextRWAttributeKey(key); }
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetLanguage(const char* language) {
  store().vSetLanguage(language);
  return 0;
}

// The table is this platform's size (pointer-sized slots); any other size is refused
// and the table left untouched, so a host never reads a layout it did not ask for.
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iInitialize(void* hostContext, QVRAYTRACERHOST_INFO* host,
                                                  QVRAYTRACER_FUNC* table, int32_t tableSize) {
  if (!table || tableSize != static_cast<int32_t>(sizeof(QVRAYTRACER_FUNC))) return -1;
  tracer().iInitialize(hostContext, host);
  table->ulSize = sizeof(QVRAYTRACER_FUNC);
  table->ResetDefault = ResetDefault;
  table->iStart = iStart;
  table->iStop = iStop;
  table->iCalculate = iCalculate;
  table->iShowParameterForm = iShowParameterForm;
  table->iGetAttributeString = iGetAttributeString;
  table->iGetAttributePtr = iGetAttributePtr;
  table->iGetAttributeLong = iGetAttributeLong;
  table->iGetAttributeFloat = iGetAttributeFloat;
  table->iSetAttributeString = iSetAttributeString;
  table->iSetAttributePtr = iSetAttributePtr;
  table->iSetAttributeLong = iSetAttributeLong;
  table->iSetAttributeFloat = iSetAttributeFloat;
  table->iGetAttributeInfo = iGetAttributeInfo;
  table->iGetAttributeName = iGetAttributeName;
  table->iStartGetRWAttributeKeys = iStartGetRWAttributeKeys;
  table->iGetNextRWAttributeKey = iGetNextRWAttributeKey;
  table->iSetLanguage = iSetLanguage;
  return 0;
}

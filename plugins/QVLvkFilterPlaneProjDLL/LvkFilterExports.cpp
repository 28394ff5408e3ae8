// The exported entry points of the LID filter library: thin forwards onto its one filter
// object. Errors raised inside pass through to the host's call site.
#include "TLvkFilter.h"

namespace {
TLvkFilter& filter() { return rLvkFilterPlugin(); }
TAttributeData& store() { return rLvkFilterPlugin().rGetAttributeData(); }
}  // namespace

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iStart(const char* destination) { return filter().iStart(destination); }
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
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iShowParameterForm() { return filter().iShowParameterForm(); }
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetAttributeInfo(const char* key, int32_t* type, int32_t* readOnly,
                                                        int32_t* length) {
  return store().iGetAttributeInfo(key, type, readOnly, length);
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

// Global form pointers of the original library; they stay null and no host reads them.
QVPLUGIN_EXPORT void* _LvkFilterPlaneProjForm = nullptr;
QVPLUGIN_EXPORT void* _LvkFilterPosListParamForm = nullptr;

QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iInitialize(void* hostContext, QVLVKHOST_FUNC* host, QVLVKFILTER_FUNC* table) {
  filter().iInitialize(hostContext, host);
  if (!table) return 0;
  table->ulSize = sizeof(QVLVKFILTER_FUNC);
  table->iStart = iStart;
  table->iGetAttributeString = iGetAttributeString;
  table->iGetAttributePtr = iGetAttributePtr;
  table->iGetAttributeLong = iGetAttributeLong;
  table->iGetAttributeFloat = iGetAttributeFloat;
  table->iSetAttributeString = iSetAttributeString;
  table->iSetAttributePtr = iSetAttributePtr;
  table->iSetAttributeLong = iSetAttributeLong;
  table->iSetAttributeFloat = iSetAttributeFloat;
  table->iShowParameterForm = iShowParameterForm;
  table->iGetAttributeInfo = iGetAttributeInfo;
  table->iStartGetRWAttributeKeys = iStartGetRWAttributeKeys;
  table->iGetNextRWAttributeKey = iGetNextRWAttributeKey;
  table->iSetLanguage = iSetLanguage;
  return 0;
}

#include "AttributeExports.h"

namespace {
TAttributeData& store() { return rPluginAttributeData(); }
}  // namespace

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
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iStartGetRWAttributeKeys() {
  store().vStartGetRWAttributeKeys();
  return 0;
}
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iGetNextRWAttributeKey(char* key) { return store().iGetNextRWAttributeKey(key); }
QVPLUGIN_EXPORT int32_t QVPLUGIN_CALL iSetLanguage(const char* language) {
  store().vSetLanguage(language);
  return 0;
}

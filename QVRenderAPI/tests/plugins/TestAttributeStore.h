// Minimal typed-attribute store for the test plug-ins (header only, no host code).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "QVPluginAPI.h"

namespace testplugin {

struct TAttribute {
  int32_t type = QVATTR_TYPE_LONG;
  int32_t access = QVATTR_ACCESS_RW;
  int32_t l = 0;
  float f = 0;
  intptr_t p = 0;
  std::map<std::string, std::string> s;      // value per language code
  std::map<std::string, std::string> names;  // display name per language code
};

// Copies text into a buffer of length bytes, cut and always terminated.
inline void copyOut(const std::string& text, char* buffer, int32_t length) {
  if (!buffer || length <= 0) return;
  size_t n = text.size() < static_cast<size_t>(length - 1) ? text.size() : static_cast<size_t>(length - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

class TAttributeStore {
 public:
  std::map<std::string, TAttribute> attrs;  // ascending byte order of the keys
  std::string language = QVPLUGIN_LANGUAGE_GERMAN;

  TAttribute& add(const std::string& key, int32_t type, int32_t access) {
    TAttribute& a = attrs[key];
    a.type = type;
    a.access = access;
    return a;
  }
  TAttribute* find(const char* key) {
    if (!key) return nullptr;
    auto it = attrs.find(key);
    return it == attrs.end() ? nullptr : &it->second;
  }
  const std::string& str(const TAttribute& a) const {
    static const std::string empty;
    auto it = a.s.find(language);
    if (it != a.s.end()) return it->second;
    it = a.s.find(QVPLUGIN_LANGUAGE_GERMAN);
    return it != a.s.end() ? it->second : empty;
  }

  int32_t getString(const char* key, char* buffer, int32_t length) {
    copyOut("", buffer, length);
    TAttribute* a = find(key);
    if (!a) return QVPLUGIN_UNKNOWN_KEY;
    if (a->type != QVATTR_TYPE_STRING) return QVPLUGIN_WRONG_TYPE;
    copyOut(str(*a), buffer, length);
    return 0;
  }
  template <class T>
  int32_t get(const char* key, int32_t type, T TAttribute::*member, T* value) {
    if (value) *value = 0;
    TAttribute* a = find(key);
    if (!a) return QVPLUGIN_UNKNOWN_KEY;
    if (a->type != type) return QVPLUGIN_WRONG_TYPE;
    if (value) *value = a->*member;
    return 0;
  }
  template <class T>
  int32_t set(const char* key, int32_t type, T TAttribute::*member, T value) {
    TAttribute* a = find(key);
    if (!a) return QVPLUGIN_UNKNOWN_KEY;
    if (a->type != type) return QVPLUGIN_WRONG_TYPE;
    a->*member = value;
    return 0;
  }
  int32_t setString(const char* key, const char* value) {
    TAttribute* a = find(key);
    if (!a) return QVPLUGIN_UNKNOWN_KEY;
    if (a->type != QVATTR_TYPE_STRING) return QVPLUGIN_WRONG_TYPE;
    a->s[QVPLUGIN_LANGUAGE_GERMAN] = value ? value : "";
    return 0;
  }
  int32_t info(const char* key, int32_t* type, int32_t* readOnly, int32_t* length) {
    if (type) *type = 0;
    if (readOnly) *readOnly = 0;
    if (length) *length = 0;
    TAttribute* a = find(key);
    if (!a) return QVPLUGIN_UNKNOWN_KEY;
    if (type) *type = a->type;
    if (readOnly) *readOnly = (a->access & QVATTR_ACCESS_WRITE) ? 0 : 1;
    if (length && a->type == QVATTR_TYPE_STRING) {
      auto it = a->s.find(QVPLUGIN_LANGUAGE_GERMAN);
      *length = it == a->s.end() ? 0 : static_cast<int32_t>(it->second.size());
    }
    return 0;
  }
  int32_t name(const char* key, char* buffer, int32_t length) {
    TAttribute* a = find(key);
    if (!a) return QVPLUGIN_UNKNOWN_KEY;
    auto it = a->names.find(language);
    if (it == a->names.end()) it = a->names.find(QVPLUGIN_LANGUAGE_GERMAN);
    if (it == a->names.end()) {
      copyOut(key, buffer, length);
      return 1;
    }
    copyOut(it->second, buffer, length);
    return 0;
  }
  int32_t startKeys() {
    _next = attrs.begin();
    return 0;
  }
  int32_t nextKey(char* key) {
    while (_next != attrs.end() && (_next->second.access & QVATTR_ACCESS_RW) != QVATTR_ACCESS_RW) ++_next;
    if (_next == attrs.end()) {
      if (key) key[0] = '\0';
      return QVPLUGIN_UNKNOWN_KEY;
    }
    copyOut(_next->first, key, QVPLUGIN_KEY_BUFFER);
    ++_next;
    return 0;
  }
  int32_t setLanguage(const char* code) {
    if (code) language = std::string(code).substr(0, 3);
    return 0;
  }

 private:
  std::map<std::string, TAttribute>::iterator _next = attrs.end();
};

}  // namespace testplugin

// The attribute functions of a plug-in that keeps its store in `store`.
#define TESTPLUGIN_ATTRIBUTE_FUNCTIONS(store)                                                                 \
  static int32_t QVPLUGIN_CALL getAttributeString(const char* k, char* b, int32_t n) {                        \
    return store.getString(k, b, n);                                                                          \
  }                                                                                                           \
  static int32_t QVPLUGIN_CALL getAttributePtr(const char* k, intptr_t* v) {                                  \
    return store.get(k, QVATTR_TYPE_PTR, &testplugin::TAttribute::p, v);                                      \
  }                                                                                                           \
  static int32_t QVPLUGIN_CALL getAttributeLong(const char* k, int32_t* v) {                                  \
    return store.get(k, QVATTR_TYPE_LONG, &testplugin::TAttribute::l, v);                                     \
  }                                                                                                           \
  static int32_t QVPLUGIN_CALL getAttributeFloat(const char* k, float* v) {                                   \
    return store.get(k, QVATTR_TYPE_FLOAT, &testplugin::TAttribute::f, v);                                    \
  }                                                                                                           \
  static int32_t QVPLUGIN_CALL setAttributeString(const char* k, const char* v) { return store.setString(k, v); } \
  static int32_t QVPLUGIN_CALL setAttributePtr(const char* k, intptr_t v) {                                   \
    return store.set(k, QVATTR_TYPE_PTR, &testplugin::TAttribute::p, v);                                      \
  }                                                                                                           \
  static int32_t QVPLUGIN_CALL setAttributeLong(const char* k, int32_t v) {                                   \
    return store.set(k, QVATTR_TYPE_LONG, &testplugin::TAttribute::l, v);                                     \
  }                                                                                                           \
  static int32_t QVPLUGIN_CALL setAttributeFloat(const char* k, float v) {                                    \
    return store.set(k, QVATTR_TYPE_FLOAT, &testplugin::TAttribute::f, v);                                    \
  }                                                                                                           \
  static int32_t QVPLUGIN_CALL getAttributeInfo(const char* k, int32_t* t, int32_t* r, int32_t* n) {          \
    return store.info(k, t, r, n);                                                                            \
  }                                                                                                           \
  static int32_t QVPLUGIN_CALL startGetRWAttributeKeys() { return store.startKeys(); }                        \
  static int32_t QVPLUGIN_CALL getNextRWAttributeKey(char* k) { return store.nextKey(k); }                    \
  static int32_t QVPLUGIN_CALL setLanguage(const char* c) { return store.setLanguage(c); }

// Fills the attribute slots of either table kind with those functions.
#define TESTPLUGIN_FILL_ATTRIBUTE_SLOTS(table)             \
  (table)->iGetAttributeString = getAttributeString;        \
  (table)->iGetAttributePtr = getAttributePtr;              \
  (table)->iGetAttributeLong = getAttributeLong;            \
  (table)->iGetAttributeFloat = getAttributeFloat;          \
  (table)->iSetAttributeString = setAttributeString;        \
  (table)->iSetAttributePtr = setAttributePtr;              \
  (table)->iSetAttributeLong = setAttributeLong;            \
  (table)->iSetAttributeFloat = setAttributeFloat;          \
  (table)->iGetAttributeInfo = getAttributeInfo;            \
  (table)->iStartGetRWAttributeKeys = startGetRWAttributeKeys; \
  (table)->iGetNextRWAttributeKey = getNextRWAttributeKey;  \
  (table)->iSetLanguage = setLanguage;

// Fills a ray tracer's table with the functions a test tracer defines (resetDefault, start,
// stop, calculate, showParameterForm, getAttributeName) and the attribute functions.
#define TESTPLUGIN_FILL_TRACER_SLOTS(table)          \
  (table)->ResetDefault = resetDefault;               \
  (table)->iStart = start;                            \
  (table)->iStop = stop;                              \
  (table)->iCalculate = calculate;                    \
  (table)->iShowParameterForm = showParameterForm;    \
  TESTPLUGIN_FILL_ATTRIBUTE_SLOTS(table)              \
  (table)->iGetAttributeName = getAttributeName;

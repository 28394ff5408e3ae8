#include "TAttributeData.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr const char* kGerman = "DEU";
constexpr size_t kMaxKeyChars = 255;  // the hosts' key buffers hold 256 bytes

// Copies text into buffer of length bytes: at most length - 1 characters and the NUL.
void copyCut(const std::string& text, char* buffer, int32_t length) {
  if (length <= 0) return;
  size_t n = text.size() + 1;
  if (n > static_cast<size_t>(length)) n = static_cast<size_t>(length);
  std::memcpy(buffer, text.c_str(), n);
  buffer[n - 1] = '\0';
}
}  // namespace

TAttributeData::TAttributeItem::TAttributeItem(int32_t value, int32_t access)
    : iType(atLong), lValue(value), iAccess(access) {}
TAttributeData::TAttributeItem::TAttributeItem(float value, int32_t access)
    : iType(atFloat), fValue(value), iAccess(access) {}
TAttributeData::TAttributeItem::TAttributeItem(const char* value, int32_t access)
    : iType(atString), iAccess(access) {
  strings[kGerman] = value ? value : "";
}

TAttributeData::TAttributeData() : _position(_items.end()) {}
TAttributeData::~TAttributeData() = default;

void TAttributeData::vSetLanguage(const char* language) {
  size_t n = language ? strnlen(language, 3) : 0;
  std::memcpy(_language, language, n);
  _language[n] = '\0';
}

void TAttributeData::_vPut(const char* key, std::unique_ptr<TAttributeItem> item) {
  if (!key) return;
  auto it = _items.find(key);
  if (it != _items.end()) {
    it->second = std::move(item);  // replaced whatever its type; the position stays valid
    return;
  }
  _items.emplace(key, std::move(item));
}

void TAttributeData::vAddAttributeLong(const char* key, int32_t value, int32_t access) {
  _vPut(key, std::make_unique<TAttributeItem>(value, access));
}
void TAttributeData::vAddAttributeFloat(const char* key, float value, int32_t access) {
  _vPut(key, std::make_unique<TAttributeItem>(value, access));
}
void TAttributeData::vAddAttributeString(const char* key, const char* value, int32_t access) {
  _vPut(key, std::make_unique<TAttributeItem>(value, access));
}

void TAttributeData::vRemoveAttribute(const char* key) {
  if (!key) return;
  auto it = _items.find(key);
  if (it == _items.end()) return;
  if (_position == it) ++_position;
  _items.erase(it);
}

TAttributeData::TAttributeItem* TAttributeData::pFindAttribute(const char* key) {
  if (!key) return nullptr;
  auto it = _items.find(key);
  return it == _items.end() ? nullptr : it->second.get();
}
const TAttributeData::TAttributeItem* TAttributeData::pFindAttribute(const char* key) const {
  return const_cast<TAttributeData*>(this)->pFindAttribute(key);
}

int32_t TAttributeData::iGetAttributeLong(const char* key, int32_t* value) const {
  if (value) *value = 0;
  const TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (a->iType != atLong) return -1;
  if (value) *value = a->lValue;
  return 0;
}
int32_t TAttributeData::iGetAttributeFloat(const char* key, float* value) const {
  if (value) *value = 0.0f;
  const TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (a->iType != atFloat) return -1;
  if (value) *value = a->fValue;
  return 0;
}
int32_t TAttributeData::iGetAttributePtr(const char* key, intptr_t* value) const {
  if (value) *value = 0;
  const TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (a->iType != atPtr) return -1;
  if (value) *value = a->pValue;
  return 0;
}

int32_t TAttributeData::iGetAttributeString(const char* key, char* buffer, int32_t length) {
  if (buffer && length > 0) buffer[0] = '\0';
  TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (a->iType != atString) return -1;
  auto it = a->strings.find(_language);
  const std::string& text = it != a->strings.end() ? it->second : a->strings[kGerman];
  if (buffer) copyCut(text, buffer, length);
  return 0;
}

int32_t TAttributeData::iSetAttributeLong(const char* key, int32_t value) {
  TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (a->iType != atLong) return -1;
  a->lValue = value;
  return 0;
}
int32_t TAttributeData::iSetAttributeFloat(const char* key, float value) {
  TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (a->iType != atFloat) return -1;
  a->fValue = value;
  return 0;
}
int32_t TAttributeData::iSetAttributePtr(const char* key, intptr_t value) {
  TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (a->iType != atPtr) return -1;
  a->pValue = value;
  return 0;
}
int32_t TAttributeData::iSetAttributeString(const char* key, const char* value, const char* language) {
  TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (a->iType != atString) return -1;
  a->strings[language ? language : kGerman] = value ? value : "";
  return 0;
}

int32_t TAttributeData::iGetAttributeInfo(const char* key, int32_t* type, int32_t* readOnly,
                                          int32_t* length) const {
  if (type) *type = 0;
  if (readOnly) *readOnly = 0;
  if (length) *length = 0;
  const TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  if (type) *type = a->iType;
  if (readOnly) *readOnly = (a->iAccess & afWrite) ? 0 : 1;
  if (length && a->iType == atString) {
    auto it = a->strings.find(kGerman);
    *length = it == a->strings.end() ? 0 : static_cast<int32_t>(it->second.size());
  }
  return 0;
}

void TAttributeData::vStartGetRWAttributeKeys() { _position = _items.begin(); }

int32_t TAttributeData::iGetNextRWAttributeKey(char* key) {
  if (key) key[0] = '\0';
  while (_position != _items.end() && (_position->second->iAccess & 3) != 3) ++_position;
  if (_position == _items.end()) return -2;
  if (key) {
    size_t n = std::min(_position->first.size(), kMaxKeyChars);
    std::memcpy(key, _position->first.data(), n);
    key[n] = '\0';
  }
  ++_position;
  return 0;
}

void TAttributeData::vCopyValues(const TAttributeData& other) {
  if (&other == this) return;
  vSetLanguage(other._language);
  for (auto& [key, item] : _items) {
    auto it = other._items.find(key);
    if (it != other._items.end()) *item = *it->second;
  }
}

void TAttributeData::vAddMissingAttributes(const TAttributeData& other) {
  if (&other == this) return;
  for (const auto& [key, item] : other._items)
    if (_items.find(key) == _items.end()) _items.emplace(key, std::make_unique<TAttributeItem>(*item));
}

int32_t TAttributeData::iSetAttributeName(const char* key, const char* name, const char* language) {
  TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  a->names[language ? language : kGerman] = name ? name : "";
  return 0;
}

int32_t TAttributeData::iGetAttributeName(const char* key, char* buffer, int32_t length) const {
  if (buffer && length > 0) buffer[0] = '\0';
  const TAttributeItem* a = pFindAttribute(key);
  if (!a) return -2;
  auto it = a->names.find(_language);
  if (it == a->names.end()) it = a->names.find(kGerman);
  int32_t result = 0;
  std::string text;
  if (it != a->names.end()) {
    text = it->second;
  } else {
    text = key;
    result = 1;
  }
  if (buffer) copyCut(text, buffer, length);
  return result;
}

std::string TAttributeData::sGetString(const char* key) {
  char buffer[4096];
  iGetAttributeString(key, buffer, sizeof buffer);
  return buffer;
}

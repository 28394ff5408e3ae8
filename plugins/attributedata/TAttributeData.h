// The typed attribute store behind every plug-in's attribute exports, and the German/
// English text table of the plug-in forms. Keys are compared byte by byte and enumerated
// in ascending order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TAttributeData {
 public:
  enum TAttributeType : int32_t { atLong = 0, atFloat = 1, atPtr = 2, atString = 3 };
  enum TAccessFlags : int32_t { afRead = 1, afWrite = 2 };

  class TAttributeItem {
   public:
    TAttributeItem(int32_t value, int32_t access);
    TAttributeItem(float value, int32_t access);
    TAttributeItem(const char* value, int32_t access);
    TAttributeItem(const TAttributeItem&) = default;
    TAttributeItem& operator=(const TAttributeItem&) = default;
    ~TAttributeItem() = default;

    int32_t iType = atLong;
    int32_t lValue = 0;
    float fValue = 0;
    intptr_t pValue = 0;
    std::map<std::string, std::string> strings;  // value per language code
    std::map<std::string, std::string> names;    // display name per language code
    int32_t iAccess = 0;
  };

  TAttributeData();
  ~TAttributeData();
  TAttributeData(const TAttributeData&) = delete;
  TAttributeData& operator=(const TAttributeData&) = delete;

  void vSetLanguage(const char* language);
  const char* pcGetLanguage() const { return _language; }

  void vAddAttributeLong(const char* key, int32_t value, int32_t access);
  void vAddAttributeFloat(const char* key, float value, int32_t access);
  void vAddAttributeString(const char* key, const char* value, int32_t access);
  void vRemoveAttribute(const char* key);
  TAttributeItem* pFindAttribute(const char* key);
  const TAttributeItem* pFindAttribute(const char* key) const;

  // 0 ok, -1 the key holds another type, -2 no such key. Out values are cleared first.
  int32_t iGetAttributeLong(const char* key, int32_t* value) const;
  int32_t iGetAttributeFloat(const char* key, float* value) const;
  int32_t iGetAttributePtr(const char* key, intptr_t* value) const;
  // The text of the current language, else the German one; cut to length - 1 characters.
  int32_t iGetAttributeString(const char* key, char* buffer, int32_t length);
  int32_t iSetAttributeLong(const char* key, int32_t value);
  int32_t iSetAttributeFloat(const char* key, float value);
  int32_t iSetAttributePtr(const char* key, intptr_t value);
  int32_t iSetAttributeString(const char* key, const char* value, const char* language);
  int32_t iGetAttributeInfo(const char* key, int32_t* type, int32_t* readOnly, int32_t* length) const;

  // Enumerates the keys that are both readable and writable; the key buffer holds 256
  // bytes, longer keys are cut to 255 characters.
  void vStartGetRWAttributeKeys();
  int32_t iGetNextRWAttributeKey(char* key);

  void vCopyValues(const TAttributeData& other);
  void vAddMissingAttributes(const TAttributeData& other);

  int32_t iSetAttributeName(const char* key, const char* name, const char* language);
  // 0 with the display name, 1 with the key itself when the item has none, -2 no such key.
  int32_t iGetAttributeName(const char* key, char* buffer, int32_t length) const;

  // Convenience for the plug-ins' own code: the text in the current language.
  std::string sGetString(const char* key);

 private:
  using TMap = std::map<std::string, std::unique_ptr<TAttributeItem>>;
  void _vPut(const char* key, std::unique_ptr<TAttributeItem> item);

  TMap _items;
  TMap::iterator _position;
  char _language[4] = {'D', 'E', 'U', '\0'};
};

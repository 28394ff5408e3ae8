// The bit-field description of a logical hardware register: named fields, each with
// named values. Descriptive only: nothing in the driver interprets it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qvutils_ini.h"

namespace framecam {

// One named value of a field: "Description" and "Value".
class CListData {
 public:
  CListData() = default;
  CListData(const char* description, uint32_t value);
  // A null description clears it.
  void vSetDescription(const char* description);
  const char* cpGetDescription() const { return mDescription.c_str(); }
  uint32_t ulReadIni(QVINIHANDLE ini, const char* section);
  uint32_t ulWriteIni(QVINIHANDLE ini, const char* section);

  uint32_t Value = 0;

 private:
  std::string mDescription;
};

// One field: position, width, "Description" and its values in "<section>\vListData<m>".
class CListField {
 public:
  CListField() = default;
  CListField(uint32_t shift, uint32_t bits, const char* description);
  void vSetDescription(const char* description);
  const char* cpGetDescription() const { return mDescription.c_str(); }
  uint32_t ulReadIni(QVINIHANDLE ini, const char* section);
  uint32_t ulWriteIni(QVINIHANDLE ini, const char* section);

  uint32_t ulShift = 0;
  uint32_t ulBits = 0;
  std::vector<CListData> vListData;

 private:
  std::string mDescription;
};

// The fields, in "<section>\vListField<k>".
class CBitFieldList {
 public:
  uint32_t ulReadIni(QVINIHANDLE ini, const char* section);
  uint32_t ulWriteIni(QVINIHANDLE ini, const char* section);

  std::vector<CListField> vListField;
};

}  // namespace framecam

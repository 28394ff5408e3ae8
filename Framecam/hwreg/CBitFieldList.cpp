/*
 * Loads and saves a three-level description, a list of fields holding named values, as nested ini
 * sections. At each level an object handles its own keys first and then walks its numbered
 * subsections, as many as the stored count says. Errors in an object's own keys are returned with
 * a trace, while errors from a subsection are discarded and the loop goes on. A result of 0
 * therefore does not prove that the whole tree was transferred.
 */
#include "CBitFieldList.h"

#include "CHWRegProperty.h"
#include "HWRegSupport.h"
#include "qvutils_error.h"

namespace framecam {

using namespace hwreg;

namespace {
constexpr const char* kBitFieldListSource = "CBitFieldList.cpp";
// Default text handed to ulReadText; an object that was never read has an empty description
// instead.
constexpr const char* kNoDescription = "No Description";

// The count key of a list, refused beyond the container's list bound.
uint32_t ulReadCount(QVINIHANDLE ini, const char* section, const char* key, uint32_t* count) {
  if (ulIniFile_ReadUnsignedLongA(ini, section, key, 0, count, 0)) return ulError_Trace1(kBitFieldListSource, __LINE__, key);
  // Checked before returning because the callers allocate that many entries at once. With the
  // bound at 4096, a count of 4096 passes and 4097 is refused.
  if (*count > CHWRegProperty::kMaxListSize)
    return ulError_Register2(kBadParam, kBitFieldListSource, __LINE__, u"%S %d in [%S] beyond %d", key, int(*count), section,
                             int(CHWRegProperty::kMaxListSize));
  return 0;
}
}  // namespace

CListData::CListData(const char* description, uint32_t value) : Value(value) { vSetDescription(description); }

// A std::string must not be assigned from a null pointer, so null becomes an empty text.
void CListData::vSetDescription(const char* description) { mDescription = description ? description : ""; }

// Both keys are read into locals and the members change only after both succeeded, so a failed
// read leaves the old value in place.
uint32_t CListData::ulReadIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kBitFieldListSource, __LINE__, ini, section)) return ulError_Trace1(kBitFieldListSource, __LINE__, "CListData");
  std::string description;
  uint32_t value = 0;
  if (ulReadText(ini, section, "Description", kNoDescription, &description) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "Value", 0, &value, 0))
    return ulError_Trace1(kBitFieldListSource, __LINE__, section);
  mDescription = description;
  Value = value;
  return 0;
}

uint32_t CListData::ulWriteIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kBitFieldListSource, __LINE__, ini, section)) return ulError_Trace1(kBitFieldListSource, __LINE__, "CListData");
  if (ulIniFile_WriteStringA(ini, section, "Description", mDescription.c_str()) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "Value", Value, 0))
    return ulError_Trace1(kBitFieldListSource, __LINE__, section);
  return 0;
}

CListField::CListField(uint32_t shift, uint32_t bits, const char* description) : ulShift(shift), ulBits(bits) {
  vSetDescription(description);
}

void CListField::vSetDescription(const char* description) { mDescription = description ? description : ""; }

uint32_t CListField::ulReadIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kBitFieldListSource, __LINE__, ini, section)) return ulError_Trace1(kBitFieldListSource, __LINE__, "CListField");
  // The present shift and width are passed as the defaults for their keys. Working on copies keeps
  // the field unchanged if a later key fails.
  uint32_t shift = ulShift, bits = ulBits, count = 0;
  std::string description;
  if (ulIniFile_ReadUnsignedLongA(ini, section, "ulShift", shift, &shift, 0) ||
      ulIniFile_ReadUnsignedLongA(ini, section, "ulBits", bits, &bits, 0) ||
      ulReadText(ini, section, "Description", kNoDescription, &description) ||
      ulReadCount(ini, section, "vListDataSize", &count))
    return ulError_Trace1(kBitFieldListSource, __LINE__, section);
  ulShift = shift;
  ulBits = bits;
  mDescription = description;
  // Drops the old values and creates fresh ones, so an entry that fails below stays at value 0
  // with an empty description. The list keeps its length: with a count of 3 and a failure in the
  // second, the third still sits at index 2.
  vListData.assign(count, CListData());
  // A value that cannot be read keeps its defaults; the field stands.
  for (uint32_t m = 0; m < count; ++m)
    if (vListData[m].ulReadIni(ini, sSubsectionDec(section, "vListData", m).c_str())) vError_Delete();
  return 0;
}

// The field's own keys, including the count, are written before its values; if one of them fails,
// no value is written.
uint32_t CListField::ulWriteIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kBitFieldListSource, __LINE__, ini, section)) return ulError_Trace1(kBitFieldListSource, __LINE__, "CListField");
  if (ulIniFile_WriteUnsignedLongA(ini, section, "ulShift", ulShift, 0) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "ulBits", ulBits, 0) ||
      ulIniFile_WriteStringA(ini, section, "Description", mDescription.c_str()) ||
      ulIniFile_WriteUnsignedLongA(ini, section, "vListDataSize", static_cast<uint32_t>(vListData.size()), 0))
    return ulError_Trace1(kBitFieldListSource, __LINE__, section);
  // Subsections left over from a longer list are not removed here, but a later read stops at the
  // count and does not reach them.
  for (uint32_t m = 0; m < vListData.size(); ++m)
    if (vListData[m].ulWriteIni(ini, sSubsectionDec(section, "vListData", m).c_str())) vError_Delete();
  return 0;
}

uint32_t CBitFieldList::ulReadIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kBitFieldListSource, __LINE__, ini, section)) return ulError_Trace1(kBitFieldListSource, __LINE__, "CBitFieldList");
  uint32_t count = 0;
  if (ulReadCount(ini, section, "vListFieldSize", &count)) return ulError_Trace1(kBitFieldListSource, __LINE__, section);
  // From here on the previous fields are gone, even if subsections fail; a failed count above
  // still leaves them untouched.
  vListField.assign(count, CListField());
  for (uint32_t k = 0; k < count; ++k)
    if (vListField[k].ulReadIni(ini, sSubsectionDec(section, "vListField", k).c_str())) vError_Delete();
  return 0;
}

// Only a bad handle or section, or a failure to write the count, is reported; a field that cannot
// be written is skipped.
uint32_t CBitFieldList::ulWriteIni(QVINIHANDLE ini, const char* section) {
  if (ulCheckIni(kBitFieldListSource, __LINE__, ini, section)) return ulError_Trace1(kBitFieldListSource, __LINE__, "CBitFieldList");
  if (ulIniFile_WriteUnsignedLongA(ini, section, "vListFieldSize", static_cast<uint32_t>(vListField.size()), 0))
    return ulError_Trace1(kBitFieldListSource, __LINE__, section);
  for (uint32_t k = 0; k < vListField.size(); ++k)
    if (vListField[k].ulWriteIni(ini, sSubsectionDec(section, "vListField", k).c_str())) vError_Delete();
  return 0;
}

}  // namespace framecam

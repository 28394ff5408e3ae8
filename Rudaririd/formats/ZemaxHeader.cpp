#include "ZemaxHeader.h"

#include <cstring>

#include "TextCodec.h"

void TZemaxHeader::vClear() { std::memset(_b, 0, sizeof _b); }

std::string TZemaxHeader::sDescriptionInFile(const std::string& title) {
  uint8_t field[kDescriptionChars] = {};
  rayfile::putText(field, qv::toCp1252(title), kDescriptionChars, kDescriptionChars);
  return qv::toUtf8(rayfile::getText(field, kDescriptionChars));
}

void TZemaxHeader::vFillCommon(int32_t identifier, const std::string& titleUtf8, int32_t unitCode) {
  vSet(OFS_IDENTIFIER, identifier);
  rayfile::putText(_b + OFS_DESCRIPTION, qv::toCp1252(titleUtf8), kDescriptionChars, kDescriptionChars);
  vSet(OFS_UNIT, unitCode);
  const float angles[4] = {0.0f, 180.0f, 0.0f, 360.0f};
  for (int i = 0; i < 4; ++i) vSetF(OFS_ANGLES + 4 * i, angles[i]);
  for (int i = 0; i < 3; ++i) vSetF(OFS_ONES + 4 * i, 1.0f);
}

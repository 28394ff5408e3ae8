#include "TRudariridJobEntry.h"

#include "FileName.h"
#include "TRayFormats.h"
#include "qvexception.h"

void TRudariridJobEntry::vSetFormat(int format) {
  if ((format & 0xFFFF) == 0) throw qv::error(0x5100000, __FILE__, __LINE__, "Format");
  iFormat = format;
}

std::string TRudariridJobEntry::sGetFormatName() const { return TRayFormats::sGetFormatName(iFormat); }
std::string TRudariridJobEntry::sGetFormatString() const { return TRayFormats::sGetFormatString(iFormat); }
std::string TRudariridJobEntry::sGetFormatExtension() const { return TRayFormats::sGetFormatExtension(iFormat); }

std::string TRudariridJobEntry::sGetSourceFile() const {
  return qv::splitFileName(sSourceFile, qv::kSplitName | qv::kSplitExt);
}

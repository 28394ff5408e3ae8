#include "TThIniFile.h"

#include <string>

#include "TextCodec.h"
#include "WSTR.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace {
std::string s(std::string_view v) { return std::string(v); }

// Splits a name list: every line feed ends a name, a last name may lack it.
void splitNames(const std::u16string& wide, std::vector<std::string>& out) {
  out.clear();
  std::u16string text(wide.c_str());
  CSTR narrow(text.c_str());
  std::string all = qv::toUtf8(narrow.c_str());
  size_t start = 0;
  while (start < all.size()) {
    size_t lf = all.find('\n', start);
    if (lf == std::string::npos) {
      out.push_back(all.substr(start));
      break;
    }
    out.push_back(all.substr(start, lf - start));
    start = lf + 1;
  }
}
}  // namespace

void TThIniFile::vReadSections(std::vector<std::string>& names) const {
  uint32_t count = 0, size = 0;
  ulIniFile_ReadSectionNumber(_hIni, &count, &size);
  std::u16string buf(size + 1, u'\0');
  if (size) ulIniFile_ReadSectionNamesW(_hIni, buf.data(), size);
  splitNames(buf, names);
}

bool TThIniFile::bSectionExists(std::string_view section) const {
  return ulIniFile_SectionExistsA(_hIni, s(section).c_str()) != 0;
}

void TThIniFile::vReadSection(std::string_view section, std::vector<std::string>& keys) const {
  uint32_t count = 0, size = 0;
  const std::string sec = s(section);
  ulIniFile_ReadEntryNumberA(_hIni, sec.c_str(), &count, &size);
  std::u16string buf(size + 1, u'\0');
  WSTR wideSection(qv::toCp1252(sec).c_str());
  if (size) ulIniFile_ReadEntryNamesW(_hIni, wideSection, buf.data(), size);
  splitNames(buf, keys);
}

void TThIniFile::vCopySection(const QVIniFile& source, std::string_view section) {
  if (!source.bSectionExists(section)) return;
  std::vector<std::string> keys;
  source.vReadSection(section, keys);
  for (const auto& k : keys) vWriteString(section, k, source.sReadString(section, k, ""));
}

void TThIniFile::vDeleteSection(std::string_view section) { ulIniFile_DeleteSectionA(_hIni, s(section).c_str(), 0); }

bool TThIniFile::bValueExists(std::string_view section, std::string_view key) const {
  return ulIniFile_EntryExistsA(_hIni, s(section).c_str(), s(key).c_str()) != 0;
}

void TThIniFile::vDeleteEntry(std::string_view section, std::string_view key) {
  ulIniFile_DeleteEntryA(_hIni, s(section).c_str(), s(key).c_str());
}

std::string TThIniFile::sReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const std::string sec = s(section), k = s(key), d = s(def);
  uint32_t needed = 0;
  if (ulIniFile_ReadStringA(_hIni, sec.c_str(), k.c_str(), d.c_str(), nullptr, 0, 0, &needed) != 0 || needed == 0)
    return d;
  std::string buf(needed, '\0');
  if (ulIniFile_ReadStringA(_hIni, sec.c_str(), k.c_str(), d.c_str(), buf.data(), needed, 0, nullptr) != 0) return d;
  return buf.c_str();
}

bool TThIniFile::bReadBool(std::string_view section, std::string_view key, bool def) const {
  uint32_t v = def ? 1 : 0;
  if (ulIniFile_ReadUnsignedLongA(_hIni, s(section).c_str(), s(key).c_str(), v, &v, 0) != 0) {
    ulError_Trace1(__FILE__, __LINE__, "TThIniFile::bReadBool");
    return def;
  }
  return v != 0;
}

double TThIniFile::dReadFloat(std::string_view section, std::string_view key, double def) const {
  double v = def;
  ulIniFile_ReadDoubleA(_hIni, s(section).c_str(), s(key).c_str(), def, &v);
  return v;
}

int32_t TThIniFile::iReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  int32_t v = def;
  ulIniFile_ReadLongA(_hIni, s(section).c_str(), s(key).c_str(), def, &v);
  return v;
}

int64_t TThIniFile::iReadLongLong(std::string_view section, std::string_view key, int64_t def) const {
  auto v = qv::parseInteger(sReadString(section, key, std::to_string(def)));
  return v ? *v : def;
}

void TThIniFile::vWriteString(std::string_view section, std::string_view key, std::string_view value) {
  ulIniFile_WriteStringA(_hIni, s(section).c_str(), s(key).c_str(), s(value).c_str());
}

void TThIniFile::vWriteBool(std::string_view section, std::string_view key, bool value) {
  if (ulIniFile_WriteUnsignedLongA(_hIni, s(section).c_str(), s(key).c_str(), value ? 1 : 0, 0) != 0)
    ulError_Trace1(__FILE__, __LINE__, "TThIniFile::vWriteBool");
}

void TThIniFile::vWriteFloat(std::string_view section, std::string_view key, double value) {
  ulIniFile_WriteDoubleA(_hIni, s(section).c_str(), s(key).c_str(), value);
}

void TThIniFile::vWriteInteger(std::string_view section, std::string_view key, int32_t value) {
  ulIniFile_WriteLongA(_hIni, s(section).c_str(), s(key).c_str(), value);
}

void TThIniFile::vWriteLongLong(std::string_view section, std::string_view key, int64_t value) {
  ulIniFile_WriteStringA(_hIni, s(section).c_str(), s(key).c_str(), std::to_string(value).c_str());
}

std::string TThIniFile::sGetFileText() const {
  uint32_t needed = 0;
  ulIniFile_WriteToStringA(_hIni, nullptr, 0, &needed);
  std::string buf(needed, '\0');
  if (needed) ulIniFile_WriteToStringA(_hIni, buf.data(), needed, nullptr);
  // The library hands out the file text read as UTF-8: a text written with the mark keeps
  // it (and is UTF-8 already), any other is encoded as a file holds it.
  const std::string text = buf.c_str();
  if (text.compare(0, qv::kUtf8Mark.size(), qv::kUtf8Mark) == 0) return text;
  return qv::sEncodeFileText(text);
}

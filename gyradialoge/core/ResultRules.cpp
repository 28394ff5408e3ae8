#include "ResultRules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "AtomicFile.h"
#include "HeaderSections.h"
#include "QVMemIniFile.h"
#include "TGeometryParam.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TextCodec.h"
#include "TProgramInfo.h"
#include "TRayTracerListParam.h"
#include "TTransformations.h"
#include "qvexception.h"

namespace gyra {

namespace {

constexpr const char* kSrc = "ResultRules.cpp";

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const char* lidFilter() {
  return TLanguage::TLanguageString("Quorvan Lvk-Datei *.qvl|*.qvl", "Quorvan LID file *.qvl|*.qvl");
}
const char* rayFilter() {
  return TLanguage::TLanguageString("Quorvan Ray-Datei *.qvr|*.qvr", "Quorvan Ray file *.qvr|*.qvr");
}

// The number at the start of text (leading blanks and a sign allowed), in the C format
// whatever the locale; returns where it ended, null when there is none.
const char* parseNumber(const std::string& text, double& v) {
  const char* b = text.c_str();
  const char* e = b + text.size();
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  const bool minus = b < e && *b == '-';
  if (b < e && (*b == '+' || *b == '-')) ++b;
  if (b < e && (*b == '+' || *b == '-')) return nullptr;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc()) return nullptr;
  if (minus) v = -v;
  return p;
}

}  // namespace

bool bIsRayFile(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  return lower(p.extension().string()) == ".qvr";
}

TDialogFilter OpenFilter(unsigned kinds) {
  if (kinds == 3) return {std::string(lidFilter()) + "|" + rayFilter(), "qvl"};
  if (kinds == 1) return {lidFilter(), "qvl"};
  return {rayFilter(), "qvr"};
}

TDialogFilter SaveFilter(unsigned kinds, bool rayFile) {
  if (kinds == 3) {
    if (rayFile) return {std::string(lidFilter()) + "|" + rayFilter(), "qvr"};
    return {lidFilter(), "qvl"};
  }
  if (kinds == 1) return {lidFilter(), "qvl"};
  return {rayFilter(), "qvr"};
}

std::unique_ptr<QVMemIniFile> pUserTemplateOf(const QVIniFile& ini, const std::string& prefix) {
  auto result = std::make_unique<QVMemIniFile>();
  bool copied = false;
  std::vector<std::string> sections;
  ini.vReadSections(sections);
  for (const std::string& s : sections) {
    if (s.size() <= prefix.size() || lower(s.substr(0, prefix.size())) != lower(prefix)) continue;
    const std::string name = s.substr(prefix.size());
    std::vector<std::string> keys;
    ini.vReadSection(s, keys);
    for (const std::string& k : keys) {
      result->vWriteString(name, k, ini.sReadString(s, k, ""));
      copied = true;
    }
  }
  if (!copied) return nullptr;
  return result;
}

std::unique_ptr<QVMemIniFile> pGetUserTemplate(const char* path) {
  try {
    if (!path) throw qv::error(0x5100000, kSrc, __LINE__, "Pointer to QVL / QVR filename is zero");
    if (!std::filesystem::is_regular_file(path))
      throw qv::error(0x5100000, kSrc, __LINE__,
                      QV_LANG("Die QVL- / QVR-Datei '%s' existiert nicht", "QVL / QVR file '%s' doesn't exist"), path);
    if (bIsRayFile(path)) {
      Gyra::TImageRayFileRead reader;  // closed when it goes
      reader.vOpen(path, true, true);
      auto t = pUserTemplateOf(reader.rGetHeader());
      reader.vClose();
      return t;
    }
    QVMemIniFile file;
    file.vReadFromIniFile(path);
    return pUserTemplateOf(file);
  }
  QV_CATCH_TRACE("gyra::pGetUserTemplate()")
}

TLuminousFlux GetLuminousFlux(QVIniFile& ini) {
  TGyra530Config& c = getGyraGlobalConfig();
  TLuminousFlux f;
  f.dLid = c.dCommonReadFloat("Lvk", "Lichtstrom", 0.0, false, &ini);
  const double sum = Gyra::dLampFluxSum(ini);
  f.bLampGiven = sum != 0;
  f.dLamp = f.bLampGiven ? sum : f.dLid;
  return f;
}

double dLidFlux(const Gyra::TLvkData& lid, double mainFileFlux, double pageFlux) {
  if (pageFlux != mainFileFlux) return pageFlux;
  return lid.dGetLichtstrom() > 0 ? lid.dGetLichtstrom() : pageFlux;
}

std::optional<double> optLidMaximum(const Gyra::TLvkData& lid, double flux) {
  if (!lid.bHasValues()) return std::nullopt;
  Gyra::TLvkData at(lid);
  at.vSetLichtstrom(flux);
  return at.dGetStatedMaximum();
}

double dOperatingEfficiency(double lampFlux, double lidFlux, bool lampFluxGiven) {
  return Gyra::TLvkData::dOperatingEfficiency(lampFlux, lidFlux, lampFluxGiven);
}

double dGetCameraRadius(QVIniFile& header) {
  TGyra530Config& c = getGyraGlobalConfig();
  if (!c.bCommonEntryExists("ObjektivWechsel", "Current", &header)) throw qv::error(0x900000, kSrc, __LINE__, "%s", "");
  const std::string lens = "ObjektivWechsel/" + c.CommonReadString("ObjektivWechsel", "Current", "", false, &header);
  if (!c.bCommonEntryExists(lens, "KameraRadius", &header)) throw qv::error(0x900000, kSrc, __LINE__, "%s", "");
  return c.dCommonReadFloat(lens, "KameraRadius", 1.0, false, &header);
}

std::string sJoinLines(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      if (!out.empty()) out += ", ";
      out += line;
    }
    pos = end + 1;
  }
  return out;
}

std::string sGeometryInfo(QVMemIniFile& header, bool& found) {
  try {
    found = false;
    TGyra530Config& c = getGyraGlobalConfig();
    const char* none = TLanguage::TLanguageString("keine Angabe", "no indication");
    std::string text = std::string(TLanguage::TLanguageString("Zielgeometrie", "Target geometry")) + ":\r\n";
    std::string geometry = none;
    if (c.bCommonEntryExists("GeometryParam/RayTracer", "Id", &header) &&
        c.bCommonSectionExists("GeometryParam/RayTracer/Param", &header)) {
      TRayTracerListParam list;
      list.iLoad(nullptr, nullptr, nullptr, false);
      list.vSetCameraRadius(dGetCameraRadius(header));
      TGeometryParam g;
      g.vSetRayTracerList(&list);
      g.vReadIni(&header, nullptr);
      list.vSetIndex(g.iGetSelectedRayTracer());
      std::string info;
      list.vsPrintfInfo(info, -1, true);
      info += "\n";
      info += TLanguage::TLanguageString("Außerhalb liegende Strahlen speichern", "Save excluded rays");
      info += ": ";
      info += c.bCommonReadBool("GeometryParam", "SaveIgnoredRays", false, false, &header) ? "1" : "0";
      geometry = sJoinLines(info);
      found = true;
    }
    text += geometry;
    text += "\r\n";
    text += TLanguage::TLanguageString("Zielkoordinatensystem", "Target coordinate system");
    text += ":\r\n";
    if (c.bCommonSectionExists("TransformRaysParam", &header)) {
      TTransformRaysParam t;
      t.vReadIni(&header, nullptr);
      std::string info;
      t.vsPrintfInfo(info, true);
      text += sJoinLines(info);
      found = true;
    } else {
      text += none;
    }
    return text;
  }
  QV_CATCH_TRACE("gyra::sGeometryInfo()")
}

void vDropUnsavedData(QVIniFile& copy, bool rayTarget, int saveFlag) {
  copy.vDeleteEntry("GeometryParam", "Info");
  if (!rayTarget || saveFlag != 1) {
    copy.vDeleteEntry("GeometryParam", "SaveIgnoredRays");
    copy.vDeleteSection("GeometryParam/RayTracer");
    copy.vDeleteSection("GeometryParam/RayTracer/Param");
    copy.vDeleteSection("TransformRaysParam");
  }
}

std::string sSaveProposal(const std::tm& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d", (t.tm_year + 1900) % 10000, (t.tm_mon + 1) % 100,
                t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100);
  return buf;
}

std::string sSaveProposal() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return sSaveProposal(t);
}

bool bFileWriteProtected(const std::string& path) { return qv::bFileWriteProtected(path); }

bool bFolderWriteProtected(const std::string& path) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  if (dir.empty()) dir = ".";
  struct stat st{};
  return ::stat(dir.c_str(), &st) != 0 || qv::bFolderWriteProtected(path);
}

int iClampLampCount(int count) { return std::clamp(count, 0, kMaxLamps); }

std::string sReadLampField(QVIniFile& ini, const char* key, int index) {
  TGyra530Config& c = getGyraGlobalConfig();
  const std::string numbered = key + std::to_string(index);
  if (c.bCommonEntryExists("Lampe", numbered, &ini)) return c.CommonReadString("Lampe", numbered, "", false, &ini);
  return c.CommonReadString("Lampe", key, "", false, &ini);
}

void vDropLampsFrom(QVIniFile& ini, int count) {
  std::vector<std::string> keys;
  ini.vReadSection("Lampe", keys);
  for (const std::string& key : keys)
    for (const std::string_view name : {"Name", "Typ", "Nummer", "Leistung", "Lichtstrom"}) {
      if (key.size() <= name.size() || !qv::iequals(std::string_view(key).substr(0, name.size()), name)) continue;
      const std::string_view digits = std::string_view(key).substr(name.size());
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      if (digits.size() > 9 || std::stoi(std::string(digits)) >= count) ini.vDeleteEntry("Lampe", key);
      break;
    }
}

ELampFieldCheck eCheckLampNumber(std::string text) {
  if (text.empty()) return ELampFieldCheck::Ok;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  modKomma(text);
  double v = 0;
  const char* end = parseNumber(text, v);
  if (!end || *end != '\0') return ELampFieldCheck::Syntax;
  if (!(v > 0 && v < 1e9)) return ELampFieldCheck::Range;
  return ELampFieldCheck::Ok;
}

double dLampNumber(std::string text) {
  if (auto p = text.find(','); p != std::string::npos) text[p] = '.';
  double v = 0;
  return parseNumber(text, v) && std::isfinite(v) ? v : 0.0;
}

}  // namespace gyra

#include "QvRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace qvreg {
namespace {

constexpr uint32_t kBadName = 0x5100000u;
const std::string kDwordPrefix = "dword:";
const std::string kTextPrefix = "sz:";

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && qv::iequals(std::string_view(s).substr(0, prefix.size()), prefix);
}

// Trims separators, turns "/" into "\" and folds repeated separators.
std::string normalKey(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '\n' || c == '\r' || c == '[' || c == ']')
      throw qv::error(kBadName, __FILE__, __LINE__, "Registry key \"%s\" holds a character a key cannot hold",
                      key.c_str());
    if (c == '/') c = '\\';
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string section(THive hive, const std::string& key) {
  std::string k = normalKey(key);
  return k.empty() ? std::string(hiveName(hive)) : std::string(hiveName(hive)) + "\\" + k;
}

std::string entryName(const std::string& name) {
  if (name.empty()) return "@";
  for (char c : name)
    if (c == '=' || c == '\n' || c == '\r' || c == ';')
      throw qv::error(kBadName, __FILE__, __LINE__, "Registry value name \"%s\" holds '=', ';' or a line break",
                      name.c_str());
  if (name.front() == ' ' || name.back() == ' ' || name.front() == '[')
    throw qv::error(kBadName, __FILE__, __LINE__, "Registry value name \"%s\" starts or ends with a blank or '['",
                    name.c_str());
  return name;
}

// The store as it is on disk (a missing one is empty). A UTF-16 store is refused (0x3300000
// naming it): read as bytes it would give garbage, and a write would erase what it holds.
// Stores are replaced whole by a rename, so a read needs no lock.
template <class F>
auto readStore(F body) {
  const QVMemIniFile ini(storeFile().string());
  return body(ini);
}

// Changes the store as it is on disk now, as the configuration is changed: one change at a
// time between programs (a lock on the folder its links lead to, whatever name each was
// given) and written back in its own text form (comments, text before the first section,
// line ends and encoding stay). Threads of this process take turns here too, for file
// systems without locks.
template <class F>
auto changeStore(F body) {
  static std::mutex processMutex;
  const std::lock_guard<std::mutex> lock(processMutex);
  const std::string store = storeFile().string();
  // The default store's folder may not exist yet.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(qv::sResolveSaveTarget(store)).parent_path(), ec);
  decltype(body(std::declval<QVMemIniFile&>())) result{};
  qv::changeIniFile(store, [&](QVMemIniFile& ini) { result = body(ini); });
  return result;
}

bool isBelow(const std::string& name, const std::string& parent) {
  return name.size() > parent.size() + 1 && name[parent.size()] == '\\' && startsWithNoCase(name, parent);
}

}  // namespace

std::filesystem::path storeFile() {
  if (const char* f = std::getenv("QV_REGISTRY_FILE"); f && *f) return f;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".config" / "raysmith" / "registry.ini";
}

const char* hiveName(THive hive) {
  return hive == THive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

bool bKeyExists(THive hive, const std::string& key) {
  std::string s = section(hive, key);
  return readStore([&](const QVMemIniFile& ini) {
    for (const auto& sec : ini.rGetSections())
      if (qv::iequals(sec.name, s) || isBelow(sec.name, s)) return true;
    return false;
  });
}

void vCreateKey(THive hive, const std::string& key) {
  std::string s = section(hive, key);
  changeStore([&](QVMemIniFile& ini) {
    if (ini.iGetSectionIndex(s) < 0) {
      // A section without entries: an entry added and removed leaves the bare header.
      ini.vWriteString(s, "@", "");
      ini.vDeleteEntry(s, "@");
    }
    return 0;
  });
}

bool bDeleteKey(THive hive, const std::string& key) {
  std::string s = section(hive, key);
  return changeStore([&](QVMemIniFile& ini) {
    std::vector<std::string> doomed;
    for (const auto& sec : ini.rGetSections())
      if (qv::iequals(sec.name, s) || isBelow(sec.name, s)) doomed.push_back(sec.name);
    for (const auto& d : doomed) ini.vDeleteSection(d);
    return !doomed.empty();
  });
}

std::vector<std::string> subKeys(THive hive, const std::string& key) {
  std::string s = section(hive, key);
  return readStore([&](const QVMemIniFile& ini) {
    std::vector<std::string> out;
    for (const auto& sec : ini.rGetSections()) {
      if (!isBelow(sec.name, s)) continue;
      std::string rest = sec.name.substr(s.size() + 1);
      std::string first = rest.substr(0, rest.find('\\'));
      bool seen = false;
      for (const auto& o : out) seen = seen || qv::iequals(o, first);
      if (!seen) out.push_back(first);
    }
    return out;
  });
}

std::vector<std::string> valueNames(THive hive, const std::string& key) {
  std::string s = section(hive, key);
  return readStore([&](const QVMemIniFile& ini) {
    std::vector<std::string> out;
    int i = ini.iGetSectionIndex(s);
    if (i < 0) return out;
    for (const auto& e : ini.rGetSections()[i].entries) out.push_back(e.key == "@" ? std::string() : e.key);
    return out;
  });
}

std::optional<std::string> readString(THive hive, const std::string& key, const std::string& name) {
  std::string s = section(hive, key), n = entryName(name);
  return readStore([&](const QVMemIniFile& ini) -> std::optional<std::string> {
    const std::string* v = ini.pFindValue(s, n);
    if (!v) return std::nullopt;
    if (startsWithNoCase(*v, kDwordPrefix)) return std::nullopt;
    std::string text = startsWithNoCase(*v, kTextPrefix) ? v->substr(kTextPrefix.size()) : *v;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
  });
}

std::optional<uint32_t> readDword(THive hive, const std::string& key, const std::string& name) {
  std::string s = section(hive, key), n = entryName(name);
  return readStore([&](const QVMemIniFile& ini) -> std::optional<uint32_t> {
    const std::string* v = ini.pFindValue(s, n);
    if (!v || !startsWithNoCase(*v, kDwordPrefix)) return std::nullopt;
    std::string hex = v->substr(kDwordPrefix.size());
    if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return std::nullopt;
    return static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  });
}

void vWriteString(THive hive, const std::string& key, const std::string& name, const std::string& value) {
  std::string s = section(hive, key), n = entryName(name);
  if (value.find_first_of("\r\n") != std::string::npos)
    throw qv::error(kBadName, __FILE__, __LINE__, "Registry value \"%s\" cannot hold a line break", name.c_str());
  // Quotes keep blanks at the ends (the ini trims them) and texts that are quoted already.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  bool quote = !value.empty() && (blank(value.front()) || blank(value.back()) ||
                                  (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
  std::string stored = quote ? "\"" + value + "\"" : value;
  if (startsWithNoCase(value, kDwordPrefix) || startsWithNoCase(value, kTextPrefix)) stored = kTextPrefix + value;
  changeStore([&](QVMemIniFile& ini) {
    ini.vWriteString(s, n, stored);
    return 0;
  });
}

void vWriteDword(THive hive, const std::string& key, const std::string& name, uint32_t value) {
  std::string s = section(hive, key), n = entryName(name);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  changeStore([&](QVMemIniFile& ini) {
    ini.vWriteString(s, n, kDwordPrefix + text);
    return 0;
  });
}

bool bDeleteValue(THive hive, const std::string& key, const std::string& name) {
  std::string s = section(hive, key), n = entryName(name);
  return changeStore([&](QVMemIniFile& ini) {
    if (!ini.bValueExists(s, n)) return false;
    ini.vDeleteEntry(s, n);
    return true;
  });
}

}  // namespace qvreg

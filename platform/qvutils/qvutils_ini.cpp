/*
 * Gives C-style access to QVMemIniFile objects through opaque handles, with error codes in place
 * of exceptions. A global table maps each handle to a THandle that either owns its ini or borrows
 * one from other code. Most calls pass through withIni, which finds the ini, runs the work and
 * turns exceptions into the library's error. Typed writes format their value as text and end in
 * ulIniFile_WriteStringA. Files are written by ulIniFile_WriteFile, or on deleting a changed
 * handle that was created for write-back.
 */
#include "qvutils_ini.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "QVMemIniFile.h"
#include "TextCodec.h"
#include "qvexception.h"
#include "qvutils_guard.h"
#include "qvutils_text.h"

namespace {

// The calls work on ini. owned is filled only when the handle has to destroy that object; an empty
// owned marks a borrowed ini, which is how deletion and release tell the two apart. writeBack asks
// for a save at deletion.
struct THandle {
  QVMemIniFile* ini = nullptr;
  std::unique_ptr<QVMemIniFile> owned;
  bool writeBack = false;
};

// Guards the table only; it is not held while an ini is read or changed.
std::mutex gIniLock;
std::unordered_map<void*, std::unique_ptr<THandle>> gHandles;

using qvutils::kBadParam;

using qvutils::fail;

// The handle is looked up and never dereferenced, so a null, foreign or deleted one simply gives
// nullptr. The result is valid until the handle is removed.
THandle* find(QVINIHANDLE h) {
  std::lock_guard<std::mutex> lock(gIniLock);
  auto it = gHandles.find(h);
  return it == gHandles.end() ? nullptr : it->second.get();
}

// Runs body on the ini of h; exceptions become the library's error.
template <class F>
uint32_t withIni(QVINIHANDLE h, F&& body) {
  THandle* t = find(h);
  if (!t) return fail(kBadParam, "Invalid ini handle");
  try {
    return body(*t->ini);
  } catch (const qv::Error& e) {
    // Code and text are taken from the exception before qv::deleteError is called; c keeps the
    // code for the return.
    uint32_t c = fail(e.code(), e.text());
    qv::deleteError();
    return c;
  } catch (const std::exception& e) {
    // Exceptions of the standard library, such as std::bad_alloc, carry no code of their own and
    // share this one.
    return fail(0xE0000000, e.what());
  }
}

// Null becomes empty text, since building a std::string from a null pointer is undefined.
std::string s(const char* p) { return p ? std::string(p) : std::string(); }

// needed counts the terminator and is set even when the copy fails, so a call with a null buffer
// asks for the size. A short buffer gets the beginning of the text, terminated, together with an
// error: "abcdef" with size 4 gives "abc" and needed 7.
uint32_t copyIniText(const std::string& text, char* buffer, uint32_t size, uint32_t* needed) {
  if (needed) *needed = static_cast<uint32_t>(text.size() + 1);
  if (!buffer) return 0;
  // Without room for the terminator nothing can be written, and size - 1 below would wrap round to
  // a huge length.
  if (size == 0) return fail(kBadParam, "Buffer too small");
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return n == text.size() ? 0 : fail(kBadParam, "Buffer too small");
}

// Puts a line feed after every name and a terminator at the end. Sizes count 16-bit characters:
// "A" and "Bc" give count 2 and listSize 6. Unlike copyIniText, a buffer that is too small
// receives nothing.
uint32_t nameList(const std::vector<std::string>& names, char16_t* buffer, uint32_t size, uint32_t* count,
                  uint32_t* listSize) {
  std::u16string all;
  for (const auto& n : names) all += qvutils::toWide1252(n) + u"\n";
  if (count) *count = static_cast<uint32_t>(names.size());
  if (listSize) *listSize = static_cast<uint32_t>(all.size() + 1);
  if (!buffer) return 0;
  if (size < all.size() + 1) return fail(kBadParam, "Buffer too small");
  std::memcpy(buffer, all.data(), all.size() * sizeof(char16_t));
  buffer[all.size()] = 0;
  return 0;
}

// Subsections go by name: the section followed by a slash, the same prefix that
// ulIniFile_CopySectionA matches.
void deleteSection(QVMemIniFile& ini, const std::string& section, bool withSub) {
  ini.vDeleteSection(section);
  if (withSub) ini.vDeleteSubsections(section + "/");
}

}  // namespace

namespace qvutils {
// An invalid handle gives nullptr without setting an error; callers that need one set it
// themselves.
QVMemIniFile* pIniOfHandle(QVINIHANDLE h) {
  THandle* t = find(h);
  return t ? t->ini : nullptr;
}
// The caller keeps ownership, and the ini must outlive the handle. Every call makes a new handle,
// even for the same ini, to be given back with vReleaseBorrowedIni.
QVINIHANDLE hBorrowIni(QVMemIniFile* ini) {
  auto t = std::make_unique<THandle>();
  t->ini = ini;
  // Taken before the move below, which empties t.
  void* key = t.get();
  std::lock_guard<std::mutex> lock(gIniLock);
  gHandles[key] = std::move(t);
  return key;
}
void vReleaseBorrowedIni(QVINIHANDLE h) {
  std::lock_guard<std::mutex> lock(gIniLock);
  auto it = gHandles.find(h);
  // Handles that own their ini are left alone, as those end through ulIniFile_DeleteHandle.
  // Releasing neither saves nor destroys the borrowed ini.
  if (it != gHandles.end() && !it->second->owned) gHandles.erase(it);
}
}  // namespace qvutils

uint32_t ulIniFile_CreateHandle(uint32_t mode, uint32_t flags, QVINIHANDLE* h) {
  return ulIniFile_CreateHandleA(mode, flags, "", h);
}

// A file name with a mode other than 2 goes to the QVMemIniFile constructor and turns on saving at
// deletion. Otherwise the ini is made without a file and only remembers the name, so it is written
// just on ulIniFile_WriteFile. The second parameter is not used.
uint32_t ulIniFile_CreateHandleA(uint32_t mode, uint32_t, const char* fileName, QVINIHANDLE* h) {
  if (!h) return fail(kBadParam, "No handle variable");
  *h = nullptr;
  auto t = std::make_unique<THandle>();
  try {
    std::string name = s(fileName);
    if (mode != 2 && !name.empty()) {
      t->owned = std::make_unique<QVMemIniFile>(name);
      t->writeBack = true;
    } else {
      t->owned = std::make_unique<QVMemIniFile>();
      t->owned->vSetFileName(name);
    }
  } catch (const qv::Error& e) {
    uint32_t c = fail(e.code(), e.text());
    qv::deleteError();
    return c;
  }
  t->ini = t->owned.get();
  void* key = t.get();
  std::lock_guard<std::mutex> lock(gIniLock);
  gHandles[key] = std::move(t);
  *h = key;
  return 0;
}

uint32_t ulIniFile_DeleteHandle(QVINIHANDLE* h) {
  if (!h || !*h) return fail(kBadParam, "Invalid ini handle");
  // Takes the object out of the table under the lock, so the file is written after the lock is
  // released and other handles need not wait for the disk.
  std::unique_ptr<THandle> t;
  {
    std::lock_guard<std::mutex> lock(gIniLock);
    auto it = gHandles.find(*h);
    // Borrowed handles are refused here, because their ini belongs to someone else.
    if (it == gHandles.end() || !it->second->owned) return fail(kBadParam, "Invalid ini handle");
    t = std::move(it->second);
    gHandles.erase(it);
  }
  *h = nullptr;
  // An unchanged ini leaves its file untouched. The handle is already gone at this point, so a
  // failed save returns its error but cannot be repeated; a caller who wants to retry calls
  // ulIniFile_WriteFile first.
  if (t->writeBack && t->ini->bIsChanged()) {
    try {
      t->ini->vOverwriteFile(t->ini->cpGetFileName());
    } catch (const qv::Error& e) {
      uint32_t c = fail(e.code(), e.text());
      qv::deleteError();
      return c;
    }
  }
  return 0;
}

// Returns 1 or 0 as an answer, not an error code.
uint32_t ulIniFile_IsHandleValid(QVINIHANDLE h) { return find(h) ? 1 : 0; }

// Also serves borrowed handles and those created with mode 2, as long as the ini has a file name.
uint32_t ulIniFile_WriteFile(QVINIHANDLE h) {
  return withIni(h, [](QVMemIniFile& ini) -> uint32_t {
    if (!*ini.cpGetFileName()) return fail(kBadParam, "Ini without file name");
    ini.vOverwriteFile(ini.cpGetFileName());
    return 0;
  });
}

uint32_t ulIniFile_ReadFileFromStringA(QVINIHANDLE h, const char* text) {
  return withIni(h, [&](QVMemIniFile& ini) -> uint32_t {
    ini.vReadFromString(s(text));
    return 0;
  });
}

uint32_t ulIniFile_WriteToStringA(QVINIHANDLE h, char* buffer, uint32_t size, uint32_t* needed) {
  // The text is converted to UTF-8 first, so size and needed count UTF-8 bytes.
  return withIni(h, [&](QVMemIniFile& ini) { return copyIniText(qv::toUtf8(ini.sGetFileText()), buffer, size, needed); });
}

// There is no size parameter: the buffer must hold 260 bytes, and a longer name is cut and
// reported as an error. The two unnamed parameters are not used.
uint32_t ulIniFile_GetInfoA(QVINIHANDLE h, uint32_t, uint32_t, char* buffer) {
  return withIni(h, [&](QVMemIniFile& ini) { return copyIniText(ini.cpGetFileName(), buffer, 260, nullptr); });
}

// Answers 1 or 0; an invalid handle counts as a missing section and sets no error.
uint32_t ulIniFile_SectionExistsA(QVINIHANDLE h, const char* section) {
  QVMemIniFile* ini = qvutils::pIniOfHandle(h);
  return ini && ini->bSectionExists(s(section)) ? 1 : 0;
}

uint32_t ulIniFile_EntryExistsA(QVINIHANDLE h, const char* section, const char* key) {
  QVMemIniFile* ini = qvutils::pIniOfHandle(h);
  return ini && ini->bValueExists(s(section), s(key)) ? 1 : 0;
}

uint32_t ulIniFile_ReadStringA(QVINIHANDLE h, const char* section, const char* key, const char* def, char* buffer,
                               uint32_t size, uint32_t, uint32_t* needed) {
  return withIni(h, [&](QVMemIniFile& ini) {
    // Text that does not fit is cut by copyIniText, which still reports the full length in needed.
    return copyIniText(ini.sReadString(s(section), s(key), s(def)), buffer, size, needed);
  });
}

uint32_t ulIniFile_ReadUnsignedLongA(QVINIHANDLE h, const char* section, const char* key, uint32_t def,
                                     uint32_t* value, uint32_t) {
  return withIni(h, [&](QVMemIniFile& ini) -> uint32_t {
    if (!value) return fail(kBadParam, "No value variable");
    // Read as 64 bits so that the whole unsigned range fits. A negative entry wraps, -1 giving
    // 4294967295, and larger numbers keep their low 32 bits.
    int64_t v = ini.iReadLongLong(s(section), s(key), def);
    *value = (v >= 0 && v <= int64_t(UINT32_MAX)) ? static_cast<uint32_t>(v)
                                                   : static_cast<uint32_t>(static_cast<int32_t>(v));
    return 0;
  });
}

uint32_t ulIniFile_ReadLongA(QVINIHANDLE h, const char* section, const char* key, int32_t def, int32_t* value) {
  return withIni(h, [&](QVMemIniFile& ini) -> uint32_t {
    if (!value) return fail(kBadParam, "No value variable");
    *value = ini.iReadInteger(s(section), s(key), def);
    return 0;
  });
}

uint32_t ulIniFile_ReadDoubleA(QVINIHANDLE h, const char* section, const char* key, double def, double* value) {
  return withIni(h, [&](QVMemIniFile& ini) -> uint32_t {
    if (!value) return fail(kBadParam, "No value variable");
    *value = ini.dReadFloat(s(section), s(key), def);
    return 0;
  });
}

// Reads through the double version; a float default survives the widening and narrowing unchanged.
// On an error *value keeps its old content.
uint32_t ulIniFile_ReadFloatA(QVINIHANDLE h, const char* section, const char* key, float def, float* value) {
  double d = def;
  uint32_t r = ulIniFile_ReadDoubleA(h, section, key, def, &d);
  if (r == 0 && value) *value = static_cast<float>(d);
  return value ? r : fail(kBadParam, "No value variable");
}

// The typed writes end here with their finished text; a null value is written as empty text.
uint32_t ulIniFile_WriteStringA(QVINIHANDLE h, const char* section, const char* key, const char* value) {
  return withIni(h, [&](QVMemIniFile& ini) -> uint32_t {
    ini.vWriteString(s(section), s(key), s(value));
    return 0;
  });
}

// The value 255 is written as 0x000000FF with flags 1 and as 255 with any other flags.
uint32_t ulIniFile_WriteUnsignedLongA(QVINIHANDLE h, const char* section, const char* key, uint32_t value,
                                      uint32_t flags) {
  // Form 1 writes "0x" and eight hex digits; reads take either form.
  std::string text = flags == 1 ? qv::format("0x%08X", value) : std::to_string(value);
  return ulIniFile_WriteStringA(h, section, key, text.c_str());
}

uint32_t ulIniFile_WriteLongA(QVINIHANDLE h, const char* section, const char* key, int32_t value) {
  return ulIniFile_WriteStringA(h, section, key, std::to_string(value).c_str());
}

uint32_t ulIniFile_WriteDoubleA(QVINIHANDLE h, const char* section, const char* key, double value) {
  return ulIniFile_WriteStringA(h, section, key, qv::formatDouble(value).c_str());
}

uint32_t ulIniFile_WriteFloatA(QVINIHANDLE h, const char* section, const char* key, float value) {
  // Formatted as a float, because widening brings in extra digits: 0.1f is about 0.10000000149 as
  // a double.
  return ulIniFile_WriteStringA(h, section, key, qv::formatFloat(value).c_str());
}

// Turns pairs of hex digits into bytes, so "0AFF" gives 10 and 255. There is no default: a missing
// entry is an error. A null buffer returns the byte count in needed without checking the digits.
uint32_t ulIniFile_ReadBinaryDataA(QVINIHANDLE h, const char* section, const char* key, void* buffer, uint32_t size,
                                   uint32_t* needed) {
  return withIni(h, [&](QVMemIniFile& ini) -> uint32_t {
    const std::string* v = ini.pFindValue(s(section), s(key));
    if (!v) return fail(kBadParam, qv::format("Entry [%s] %s not found", s(section).c_str(), s(key).c_str()));
    // Surrounding blanks go first, as they would upset the check for an even number of digits.
    std::string hex = qv::trim(*v);
    if (hex.size() % 2) return fail(kBadParam, "Invalid binary entry");
    uint32_t n = static_cast<uint32_t>(hex.size() / 2);
    if (needed) *needed = n;
    if (!buffer) return 0;
    if (size < n) return fail(kBadParam, "Buffer too small");
    auto* out = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i < n; ++i) {
      auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
      };
      int hi = digit(hex[2 * i]), lo = digit(hex[2 * i + 1]);
      // Bytes before the bad digit are already in the buffer, so its content counts only when 0 is
      // returned.
      if (hi < 0 || lo < 0) return fail(kBadParam, "Invalid binary entry");
      out[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return 0;
  });
}

// Writes two digits per byte, high half first, so 31 becomes "1F". Null data gives an empty entry
// whatever the size.
uint32_t ulIniFile_WriteBinaryDataA(QVINIHANDLE h, const char* section, const char* key, const void* data,
                                    uint32_t size) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(size_t(size) * 2);
  auto* p = static_cast<const unsigned char*>(data);
  for (uint32_t i = 0; i < size && p; ++i) {
    hex += kHex[p[i] >> 4];
    hex += kHex[p[i] & 15];
  }
  return ulIniFile_WriteStringA(h, section, key, hex.c_str());
}

uint32_t ulIniFile_DeleteSectionA(QVINIHANDLE h, const char* section, uint32_t withSub) {
  return withIni(h, [&](QVMemIniFile& ini) -> uint32_t {
    deleteSection(ini, s(section), withSub != 0);
    return 0;
  });
}

uint32_t ulIniFile_DeleteEntryA(QVINIHANDLE h, const char* section, const char* key) {
  return withIni(h, [&](QVMemIniFile& ini) -> uint32_t {
    ini.vDeleteEntry(s(section), s(key));
    return 0;
  });
}

uint32_t ulIniFile_CopySectionA(QVINIHANDLE source, QVINIHANDLE dest, const char* section, uint32_t withSub) {
  QVMemIniFile* src = qvutils::pIniOfHandle(source);
  if (!src) return fail(kBadParam, "Invalid ini handle");
  // The source is read inside the body as well, so an exception from either ini becomes an error
  // code.
  return withIni(dest, [&](QVMemIniFile& dst) -> uint32_t {
    std::string name = s(section);
    dst.vCopySection(*src, name);
    if (withSub) {
      std::vector<std::string> names;
      // The names are collected before any subsection is copied, so the loop runs over a fixed
      // list even if source and dest are the same ini.
      src->vReadSections(names);
      std::string prefix = name + "/";
      // Compared without regard to case and including the slash: copying "Image" takes "image/Raw"
      // but not "Image2".
      for (const auto& n : names)
        if (n.size() > prefix.size() && qv::iequals(std::string_view(n).substr(0, prefix.size()), prefix))
          dst.vCopySection(*src, n);
    }
    return 0;
  });
}

// Gives the number of names and the buffer size, in 16-bit characters with terminator, for
// ulIniFile_ReadSectionNamesW.
uint32_t ulIniFile_ReadSectionNumber(QVINIHANDLE h, uint32_t* count, uint32_t* size) {
  return withIni(h, [&](QVMemIniFile& ini) {
    std::vector<std::string> names;
    ini.vReadSections(names);
    return nameList(names, nullptr, 0, count, size);
  });
}

uint32_t ulIniFile_ReadSectionNamesW(QVINIHANDLE h, char16_t* buffer, uint32_t size) {
  return withIni(h, [&](QVMemIniFile& ini) {
    std::vector<std::string> names;
    ini.vReadSections(names);
    // A null buffer is refused here, as nameList would take it for a size query and report success
    // without a list.
    return buffer ? nameList(names, buffer, size, nullptr, nullptr) : fail(kBadParam, "No buffer");
  });
}

// Sizes the buffer for ulIniFile_ReadEntryNamesW; an entry added between the two calls can make
// that size too small.
uint32_t ulIniFile_ReadEntryNumberA(QVINIHANDLE h, const char* section, uint32_t* count, uint32_t* size) {
  return withIni(h, [&](QVMemIniFile& ini) {
    std::vector<std::string> keys;
    ini.vReadSection(s(section), keys);
    return nameList(keys, nullptr, 0, count, size);
  });
}

uint32_t ulIniFile_ReadEntryNamesW(QVINIHANDLE h, const char16_t* section, char16_t* buffer, uint32_t size) {
  return withIni(h, [&](QVMemIniFile& ini) {
    std::vector<std::string> keys;
    // The section name arrives as wide text here, whereas ulIniFile_ReadEntryNumberA takes it as
    // 8-bit text, so it is converted before the lookup.
    ini.vReadSection(qvutils::fromWide1252(section), keys);
    return buffer ? nameList(keys, buffer, size, nullptr, nullptr) : fail(kBadParam, "No buffer");
  });
}



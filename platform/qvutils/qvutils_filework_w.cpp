/*
 * Carries the UTF-16 file-name calls over to UTF-8 strings and standard path functions, and
 * converts results back into the caller's buffer. Opening a document goes through a replaceable
 * hook, guarded by a mutex, and a failure there is recorded as the current error.
 */
#include "qvutils_filework_w.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include "FileName.h"
#include "TLanguage.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {

constexpr uint32_t kWideBufferTooSmall = 0x5100000;
constexpr uint32_t kShowDocumentFailed = 0x3200000;  // the document could not be opened

std::mutex gHookMutex;
TShowDocumentHook gShowDocument;

// The size counts characters, terminator included: "abc" needs 4, and with 3 nothing is written.
uint32_t copyOut(const std::u16string& text, char16_t* buffer, uint32_t size) {
  if (!buffer || size <= text.size()) return kWideBufferTooSmall;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  return 0;
}

std::string utf8(const char16_t* path) { return path ? qvutils::fromUtf16(path) : std::string(); }

}  // namespace

std::string qvutils::splitAndMerge(const std::string& path, uint32_t parts) {
  // Translates the public part bits into the selectors of splitFileName; other bits are ignored.
  unsigned sel = 0;
  if (parts & 16) sel |= qv::kSplitDrive;
  if (parts & 8) sel |= qv::kSplitDir;
  if (parts & 4) sel |= qv::kSplitName;
  if (parts & 2) sel |= qv::kSplitExt;
  return qv::splitFileName(path, sel);
}

uint32_t ulFileWork_SplitAndMergeW(const char16_t* path, uint32_t parts, char16_t* buffer, uint32_t size) {
  return copyOut(qvutils::toUtf16(qvutils::splitAndMerge(utf8(path), parts)), buffer, size);
}

uint32_t ulFileWork_NormalizePathW(const char16_t* path, char16_t* buffer, uint32_t size) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(utf8(path)), ec);
  // Without a usable absolute path the given one is still normalized, and so may stay relative.
  if (ec) p = std::filesystem::path(utf8(path));
  // The normalization works on the text alone, so symbolic links are not resolved before ".." is
  // removed.
  return copyOut(qvutils::toUtf16(p.lexically_normal().string()), buffer, size);
}

uint32_t ulFileWork_ExistFileW(const char16_t* path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(utf8(path)), ec) ? 1u : 0u;
}

uint32_t ulFileWork_ShowDocument(const char16_t* path) {
  TShowDocumentHook hook;
  {
    // The hook is copied and then called without the lock, so it may itself install another hook.
    std::lock_guard<std::mutex> lock(gHookMutex);
    hook = gShowDocument;
  }
  std::string why;
  if (!hook)
    why = TLanguage::TLanguageString("dieses Programm kann keine Dokumente anzeigen lassen",
                                     "this program cannot have documents shown");
  else if (hook(utf8(path), why))
    return 0;
  return ulError_Set(kShowDocumentFailed, why.c_str());
}

TShowDocumentHook vSetShowDocumentHook(TShowDocumentHook hook) {
  std::lock_guard<std::mutex> lock(gHookMutex);
  std::swap(hook, gShowDocument);
  return hook;
}

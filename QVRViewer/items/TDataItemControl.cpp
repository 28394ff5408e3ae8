/*
 * Keeps what the item views share: name, extension, settings, read-only and modified state. A
 * derived view calls vSetData here first and then takes the payload itself. Bytes leave through
 * vCopyOut, which serves both the size query and the copy, and files enter through sReadItemFile,
 * which returns them whole or throws.
 */
#include "TDataItemControl.h"

#include <cstring>

#include "ReadFile.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_filework.h"

TDataItemControl::TDataItemControl(QWidget* owner, bool readOnly) : QWidget(owner), bReadOnly(readOnly) {}

TDataItemControl::~TDataItemControl() = default;

void TDataItemControl::vSetData(const char* name, const char* ext, const void*, uint32_t, const void* settings,
                                uint32_t settingsSize) {
  bModified = false;
  vSetName(name);
  vSetExtension(ext);
  // Cleared even when no settings follow, so that those of the previous item do not carry over.
  IniData.vClear();
  if (settings && settingsSize) {
    // The settings need not be zero-terminated: read up to the first zero.
    const char* p = static_cast<const char*>(settings);
    IniData.vReadFromString(std::string(p, strnlen(p, settingsSize)));
  }
}

void vCopyOut(const std::string& bytes, void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  // The size is reported before the buffer is checked. With 10 bytes and a buffer of 8, sizeOut
  // becomes 10, the call throws and the buffer stays untouched.
  if (sizeOut) *sizeOut = uint32_t(bytes.size());
  if (!buffer) return;
  if (bufferSize < bytes.size()) throw qv::error(0x5100000, __FILE__, __LINE__, "%s", "");
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
}

std::string sReadItemFile(const std::string& path) {
  const qv::TReadOpen opened = qv::openForReading(path, int64_t(qvr::kMaxItemFileSize));
  if (opened.state == qv::TReadOpen::kTooLarge) throw qv::error(0x5100000, __FILE__, __LINE__, QV_LANG("Datei zu groß (>30MB)", "File too large (>30MB)"));
  if (opened.state == qv::TReadOpen::kNotRegular) throw qv::error(0x3200000, __FILE__, __LINE__, "%s", opened.why.c_str());
  // Catches each state not handled above, so that the descriptor is used only after a successful
  // open.
  if (opened.state != qv::TReadOpen::kOpened)
    throw qv::error(0x3200000, __FILE__, __LINE__,
                    QV_LANG("Die Datei '%s' kann nicht geöffnet werden", "Cannot open file '%s'"), path.c_str());
  // The limit goes to the reading step too, not just to the opening.
  return qv::sReadAndClose(opened.fd, path, int64_t(qvr::kMaxItemFileSize), opened.size);
}

void TDataItemControl::vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  if (sizeOut) *sizeOut = 0;
  vCopyOut(IniData.sGetFileText(), buffer, bufferSize, sizeOut);
}

// Returns the former value, so a caller can switch the state for a while and restore it.
bool TDataItemControl::bSetReadOnly(bool value) {
  const bool previous = bReadOnly;
  bReadOnly = value;
  return previous;
}

void TDataItemControl::vSetModified(bool value) {
  // Stored even in a read-only view, where bIsModified still answers false. Each call with true
  // notifies, also when the flag was already set; false is silent.
  bModified = value;
  if (value && OnModified) OnModified(nullptr);
}

void TDataItemControl::vSetNameFromPath(const std::string& path) {
  ulFileWork_Split(path, nullptr, &sName, &sExtension);
}

#include "moc_TDataItemControl.cpp"

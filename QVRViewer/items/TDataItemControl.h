// Base of the item views: name, extension and the view's own settings of one container
// data item, its file types, the modified state and the change notification.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "ItemRules.h"
#include "QVMemIniFile.h"
#include "qvexception.h"

class TDataItemControl : public QWidget {
  Q_OBJECT
 public:
  TDataItemControl(QWidget* owner, bool readOnly);
  ~TDataItemControl() override;

  virtual void vInit() {}
  // Payload is left to the view; settings (if any) become IniData.
  virtual void vSetData(const char* name, const char* ext, const void* data, uint32_t size, const void* settings,
                        uint32_t settingsSize);
  // Two calls: null buffer for the size, then a buffer of that size.
  virtual void vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) = 0;
  virtual void vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut);
  virtual bool bIsModified() const { return bModified && !bReadOnly; }
  virtual bool bSetReadOnly(bool value);
  virtual int iGetType() const = 0;

  void vSetModified(bool value);
  void vSetChangeCallback(std::function<void(void*)> callback) { OnModified = std::move(callback); }
  // Told when the view finds, after vSetData returned, that it cannot show its item (a
  // picture decoded away from the window's thread).
  void vSetFailureCallback(std::function<void(const qv::Error&)> callback) { OnFailure = std::move(callback); }
  bool bIsReadOnly() const { return bReadOnly; }
  void vSetNameFromPath(const std::string& path);
  void vSetName(const char* name) { sName = name ? name : ""; }
  void vSetExtension(const char* ext) { sExtension = ext ? ext : ""; }
  void vSetFilterTitle(const std::string& title) { _types.vSetFilterTitle(title); }
  void vAddFileType(const std::string& pattern, const std::string& description) { _types.vAdd(pattern, description); }
  void vSetFileTypes(const qvr::TItemFileTypes& types) { _types = types; }

  std::string sGetFilter(const std::string& ext) const { return _types.sGetFilter(ext); }
  std::string sGetFilterList() const { return _types.sGetFilterList(); }
  std::string sGetCombinedFilter() const { return _types.sGetCombinedFilter(); }
  int iGetPatternIndex(const std::string& ext) const { return _types.iGetPatternIndex(ext); }
  int iGetOwnPatternIndex() const { return _types.iGetPatternIndex(sExtension); }
  bool bMatchesExtension(const std::string& ext) const { return _types.bMatchesExtension(ext); }
  const qvr::TItemFileTypes& rFileTypes() const { return _types; }
  static std::string sGetItemTypeName(int type) { return qvr::sGetItemTypeName(type); }

  const std::string& rName() const { return sName; }
  const std::string& rExtension() const { return sExtension; }

 protected:
  bool bModified = false;
  std::function<void(void*)> OnModified;
  std::function<void(const qv::Error&)> OnFailure;
  bool bReadOnly = false;
  std::string sName;
  std::string sExtension;
  QVMemIniFile IniData;

 private:
  qvr::TItemFileTypes _types;
};

// Raises 0x5100000 (no text) when a caller's buffer is smaller than the bytes to copy.
void vCopyOut(const std::string& bytes, void* buffer, uint32_t bufferSize, uint32_t* sizeOut);

// The bytes of a file the user picked for an item, through the one way in: a name that leads
// to a FIFO, a device or a folder is refused at once naming it (0x3200000), a file larger
// than an item may be with 0x5100000 "File too large (>30MB)", one that cannot be opened with
// 0x3200000 "Cannot open file '...'".
std::string sReadItemFile(const std::string& path);

// Clipboard for pictures taken while adjusting the measuring head: adjustment pictures,
// luminance pictures and one SMCF spectrum, held as data items of a ray-data container.
//
// The global clipboard lives in "AdjPictClbd.qvr" in the configuration base folder,
// survives program runs and writes itself back when destroyed; local clipboards live in
// memory only. Clipboards merge into each other and copy into other open containers.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "QVRayFile.h"

namespace Gyra {

class TAdjPictClbd {
 public:
  static constexpr const char* cpFileName = "AdjPictClbd.qvr";
  static constexpr const char* cpAdjustment = "Adjustment";
  static constexpr const char* cpLuminance = "Luminance";
  static constexpr const char* cpSpectrum = "SMCF-Spectrum";

  // Context of one copy pass.
  struct TCopyItemsData {
    QVRAYFILE_FUNC* pTable = nullptr;
    QVRHANDLE hSource = 0;
    QVRHANDLE hTarget = 0;
    std::map<uint32_t, uint32_t> idMap;  // source entry -> target entry
  };

  TAdjPictClbd();
  // Copies by assignment; a new clipboard has no container, so this raises
  // "Clipboard not initialized.".
  TAdjPictClbd(const TAdjPictClbd& source);
  virtual ~TAdjPictClbd();

  // Binds the library and opens the container; the global clipboard opens (or makes)
  // its file. Later calls return at once.
  void vInit(bool global);

  // ---- contents ----
  unsigned long ulAddDataItemAdjPict(const char* type, const void* data, unsigned long size, const char* description);
  unsigned long ulAddDataItemLumPict(const char* type, const void* data, unsigned long size, const char* description);
  unsigned long ulAddDataItemSMCFSpectrum(const char* name, const char* type, const void* data, unsigned long size,
                                          const char* description);
  unsigned long ulGetNumberAdjPicts();
  unsigned long ulGetNumberLumPicts();
  bool bIsSpectrumSMCF();
  bool bIsEmpty();
  // Data items (first) and folders (second) of the whole tree.
  void vGetNumberItems(unsigned long& first, unsigned long& second);
  void vClearAdjPictsFolder();
  void vClearLumPictsFolder();
  void vClearSpectrumSMCF();
  void vClearAll();
  void vSetChanged(bool changed);
  bool bGetChanged();

  // ---- copying ----
  TAdjPictClbd& operator=(const TAdjPictClbd& source);
  TAdjPictClbd& operator+=(const TAdjPictClbd& source);
  void vCopyAdjPicts(const TAdjPictClbd& source);
  void vCopyLumPicts(const TAdjPictClbd& source);
  void vCopyAdjPicts2QVR(QVRHANDLE target);
  void vCopyLumPicts2QVR(QVRHANDLE target);
  void vCopyAll2QVR(QVRHANDLE target);

  // ---- helpers that do not use the object ----
  static bool bCheckItemsFolder(QVRAYFILE_FUNC* table, QVRHANDLE handle, const char* name, unsigned long& id);
  // "name\name\" of the entry's chain of folders from the root down ("" for the root).
  static void vCtrGetEntryPath(QVRAYFILE_FUNC* table, QVRHANDLE& handle, unsigned long id, std::string& path);

  QVRHANDLE hGetHandle() const { return _hContainer; }
  bool bIsGlobal() const { return _bGlobal; }
  const std::string& rGetFileName() const { return _sFileName; }
  static bool bGlobalExists() { return _bGlobalExists.load(); }

  // Test seam: a global clipboard may exist once per process; tests that make one undo
  // the process-wide mark with this guard.
  class TGlobalMarkGuard {
   public:
    TGlobalMarkGuard() = default;
    ~TGlobalMarkGuard() { _bGlobalExists.store(false); }
    TGlobalMarkGuard(const TGlobalMarkGuard&) = delete;
    TGlobalMarkGuard& operator=(const TGlobalMarkGuard&) = delete;
  };

 private:
  void _vCheckInit(const char* text) const;
  void _vCreateItemsFolder(const char* name, unsigned long& id);
  std::string _sGetNewEntryName(unsigned long folder, const char* format);
  unsigned long _ulAddDataItem(unsigned long& folderId, const char* folderName, const char* format, const char* name,
                               const char* type, const void* data, unsigned long size, const char* description,
                               bool spectrum);
  unsigned long _ulCountFolder(unsigned long& folderId, const char* name, const char* text);
  void _vClear(unsigned long folder);
  void _vCreateEmptyQVRFile(const std::string& fileName);
  // Copies the tree below sourceFolder of source into targetFolder of target.
  void _vCopyPass(QVRHANDLE source, uint32_t sourceFolder, QVRHANDLE target, uint32_t targetFolder);
  void _vCopyKind(const TAdjPictClbd& source, bool adjustment);
  void _vCopyKind2QVR(QVRHANDLE target, bool adjustment);
  // The top-level folder of that name in a container, made when missing.
  uint32_t _ulTopFolder(QVRHANDLE handle, const char* name);

  bool _bGlobal = false;
  QVRAYFILE_FUNC _Table{};
  QVRHANDLE _hContainer = 0;
  std::string _sFileName;
  unsigned long _ulAdjFolder = 0;
  unsigned long _ulLumFolder = 0;
  unsigned long _ulSpectrumFolder = 0;

  static std::atomic<bool> _bGlobalExists;
};

}  // namespace Gyra

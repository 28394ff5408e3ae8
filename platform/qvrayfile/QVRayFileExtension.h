// How libraries above the container-file library fill its image, ray, calibration and
// LID entries. The library itself knows only folders, items, header and spectra; a
// program or test fixture installs the rest with one call of the library that builds
// it (e.g. qvrayfile::vInstallRayEntries). An entry nobody installed answers 0x5100000
// "Function not available".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QVRayFile.h"
#include "TQVRContainer.h"

class QVMemIniFile;

namespace qvrayfile {

// What an installed library keeps per handle (readers, models, workers). It is dropped
// when the handle's file is closed, another file is opened or the handle is released,
// after vStop has ended its work.
class TExtensionState {
 public:
  virtual ~TExtensionState() = default;
  // Cancels running work and waits up to waitMs (UINT32_MAX: until it has ended).
  virtual void vStop(uint32_t waitMs) { (void)waitMs; }
};

// A handle's container as an installed entry sees it, under the handle's lock.
struct TContainerAccess {
  const std::string& path;                  // empty when no file is open
  const qv::TFileInUse& inUse;              // the hold on the open file (for saves made from it)
  QVMemIniFile& header;                     // edits are saved with the container
  std::shared_ptr<TExtensionState>& state;  // the installed library's, null at first
  QVRProgressCallback callback;             // the handle's progress callback (or null)
  void* user;
  std::function<void()> setChanged;         // marks the container changed
  // Replaces a calibration picture block ("ThetaImage"/"PhiImage"), saved with the container.
  std::function<void(const std::string& key, std::vector<uint8_t> bytes)> setCalibrationBlock;
  // Writes a copy of the open container with this header and these record bytes replaced,
  // through a temporary file, with the handle's progress and abort as for a save.
  std::function<void(const std::string& path, const QVMemIniFile& header,
                     const std::vector<TQVRContainer::TBytePatch>& patches)>
      saveCopy;
};

// Fills every non-null entry of entries into the tables bound from now on.
void vInstallEntries(const QVRAYFILE_FUNC& entries);
// Runs body on the handle as every entry does: one operation at a time, qv errors
// become the calling thread's last error (the result).
uint32_t ulWithContainer(QVRHANDLE h, const std::function<void(TContainerAccess&)>& body);
// The handle's state without waiting for its lock (for cancelling); null when none.
std::shared_ptr<TExtensionState> pPeekState(QVRHANDLE h);
// Opens on handle h the very file held holds (known by its name), wherever that name leads
// now, as entry 0x1c opens a name: a window lends the file it holds this way, never by its
// name again. The handle judges changes against what held saw of the file.
uint32_t ulOpenHeldFile(QVRHANDLE h, const qv::TFileInUse& held);
// Makes out hold the file handle h has open (in out's own role), judging changes against what
// the handle saw of it: a window showing the handle's container reads it through this.
// Non-zero (the library's last error) without an open file.
uint32_t ulHoldHandleFile(QVRHANDLE h, qv::TFileInUse& out);
// Handle h knows its file by its bytes too, from now on (TQVRContainer::vKeepChecksum): a
// program that saves the container it shows asks for it, so that a file another program only
// touched is saved under another name and a change of its change time alone refuses no save.
uint32_t ulKeepHandleChecksum(QVRHANDLE h);

// The calling thread's last error of the library.
uint32_t ulSetLastError(uint32_t code, const std::string& text);
void vClearLastError();

}  // namespace qvrayfile

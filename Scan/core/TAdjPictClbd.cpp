/*
 * Keeps measuring pictures and a spectrum as entries in the item tree of a container, all through
 * the library's function table. vInit must come first: it fills the table and creates the handle,
 * and the instance methods that need the container raise an error without it. A global clipboard
 * is also tied to a file in the base folder, which vInit opens or creates and the destructor
 * saves; any other clipboard lives only as long as its object. Entries sit in top-level folders
 * that are found by name, and the folder ids found are remembered in the object. Copies between
 * clipboards and into other containers run through one tree pass, whose callback translates source
 * folder ids into target ids.
 */
#include "TAdjPictClbd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AtomicFile.h"
#include "TGyra530Config.h"
#include "TGyraFileHeader.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* cpSrc = "TAdjPictClbd.cpp";
// The code for a clipboard used before vInit or a second global one; failed library and file calls
// carry kLibrary instead.
constexpr uint32_t kNotInit = 0x5100000;
constexpr uint32_t kLibrary = 0x3000000;
constexpr const char* cpNotInit = "Clipboard not initialized.";
constexpr const char* cpAdjNotInit = "Adjustment pictures clipboard not initialized.";
constexpr const char* cpLumNotInit = "Luminance pictures clipboard not initialized.";
constexpr const char* cpAppendError = "Error appending entry to Clipboard-QVR file";
constexpr const char* cpCallError = "Error on call of QVRayFileDll.dll-function %s()";
constexpr const char* cpCalibError = "Error setting calibration picts to QVR file";
// First word of a newly created container file; kTrailer is its last.
constexpr uint32_t kFileId = 0x53EC8B16;
constexpr uint32_t kTrailer = 0x53EC8B17;

// Only builds the error. The caller throws it and passes its own __LINE__, so the report names the
// failing call and not this helper.
qv::Error callError(int line, const char* function) { return qv::error(kLibrary, cpSrc, line, cpCallError, function); }

// Writes the low byte first whatever the byte order of the machine: 12 becomes 0C 00 00 00. A
// short write is raised, so a full disk cannot leave a truncated file unnoticed.
void writeU32(std::FILE* f, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  if (std::fwrite(b, 1, 4, f) != 4) throw qv::error(kLibrary, cpSrc, __LINE__, "%s", "");
}

std::string entryName(QVRAYFILE_FUNC* t, QVRHANDLE h, uint32_t id) {
  // Cleared first, so a call that fails without writing gives an empty name instead of stray
  // memory.
  char name[256] = {};
  t->ulCtrGetItem(h, id, name, sizeof name, nullptr, 0, nullptr, nullptr);
  return name;
}

// Reports every entry of a pass; counts into the context.
uint32_t CountItemsCallback(uint32_t, uint32_t, uint32_t, uint8_t, uint32_t, void* user) {
  // Only ever adds, so the caller must set its counter to 0 before the pass.
  ++*static_cast<unsigned long*>(user);
  return 0;
}

// Copies one reported entry; the results of the library calls are not checked, so one
// entry the target refuses does not end the pass.
uint32_t CopyItemsCallback(uint32_t parent, uint32_t, uint32_t id, uint8_t isFolder, uint32_t, void* user) {
  auto* d = static_cast<TAdjPictClbd::TCopyItemsData*>(user);
  QVRAYFILE_FUNC* t = d->pTable;
  // Relies on a folder being reported before its contents: only then has idMap an entry for the
  // parent. A parent that is not in the map falls back to 0, the root of the target.
  const auto it = d->idMap.find(parent);
  const uint32_t targetParent = it == d->idMap.end() ? 0 : it->second;
  uint32_t target = 0;
  if (isFolder) {
    const std::string name = entryName(t, d->hSource, id);
    unsigned long existing = 0;
    // Top-level picture folders are merged; every other folder is added.
    if (parent == 0 && targetParent == 0 &&
        (name == TAdjPictClbd::cpLuminance || name == TAdjPictClbd::cpAdjustment) &&
        TAdjPictClbd::bCheckItemsFolder(t, d->hTarget, name.c_str(), existing)) {
      // The existing folder takes the place of a new one, so the pictures below it join those
      // already in the target instead of ending up in a second folder of the same name.
      target = static_cast<uint32_t>(existing);
    } else {
      t->ulCtrNewFolder(d->hTarget, targetParent, &target);
      t->ulCtrRename(d->hTarget, target, name.c_str());
    }
    // Recorded for merged and new folders alike; the entries inside look their parent up here.
    d->idMap[id] = target;
  } else {
    char name[256] = {}, ext[32] = {};
    const void* data = nullptr;
    uint32_t size = 0;
    // data points to memory held by the source container and is passed straight on to
    // ulCtrSetItem, so nothing may change the source between the two calls.
    t->ulCtrGetItem(d->hSource, id, name, sizeof name, ext, sizeof ext, &data, &size);
    t->ulCtrNewItem(d->hTarget, targetParent, &target);
    t->ulCtrSetItem(d->hTarget, target, name, ext, data, size);
  }
  const char* text = nullptr;
  uint32_t size = 0;
  // target is still 0 when no entry could be created. 0 is the root, which must not get the
  // description of a failed entry.
  if (target && t->ulCtrGetDescription(d->hSource, id, &text, &size) == 0 && text && size)
    t->ulCtrSetDescription(d->hTarget, target, text, size);
  return 0;
}

}  // namespace

// Shared by all clipboards of the process. vInit claims it with an atomic exchange, so two threads
// cannot both become the global clipboard.
std::atomic<bool> TAdjPictClbd::_bGlobalExists{false};

TAdjPictClbd::TAdjPictClbd() = default;

TAdjPictClbd::TAdjPictClbd(const TAdjPictClbd& source) { *this = source; }

TAdjPictClbd::~TAdjPictClbd() {
  if (!_hContainer) return;
  // Only the global clipboard has a file to go back to; the contents of the others end with the
  // handle.
  if (_bGlobal) {
    // The calibration pictures are best effort: the pictures of the clipboard must be
    // written back even when the camera model cannot give them.
    try {
      uint32_t theta = 0, phi = 0;
      if (_Table.ulGetCalibPicturesState(_hContainer, &theta, &phi) != 0)
        throw qv::error(kLibrary, cpSrc, __LINE__, "%s", cpCalibError);
      // Asked for only when one of the two values is 0, so calibration pictures already in the
      // container are kept.
      if ((theta == 0 || phi == 0) && _Table.ulSetCalibPictures(_hContainer, nullptr, nullptr) != 0)
        throw qv::error(kLibrary, cpSrc, __LINE__, "%s", cpCalibError);
    } catch (const qv::Error&) {
      // Both error stores are cleared, the program's and the library's, so a failure that was
      // accepted here does not turn up later as the cause of something else.
      qv::deleteError();
      _Table.ulFreeError(0);
    }
    _Table.ulSaveFile(_hContainer, _sFileName.c_str(), 0);
  }
  // Comes after the save, which still needs the open container, and runs for both kinds of
  // clipboard.
  _Table.ulDeleteHandle(&_hContainer);
}

// The caller supplies the text, so the message can name the clipboard part that was asked for.
void TAdjPictClbd::_vCheckInit(const char* text) const {
  if (!_hContainer) throw qv::error(kNotInit, cpSrc, __LINE__, "%s", text);
}

void TAdjPictClbd::vInit(bool global) {
  try {
    // A second call changes nothing, even with another value for global: the kind is settled by
    // the first call that succeeds.
    if (_hContainer) return;
    // exchange returns the former value: the first caller gets false and goes on, a later one gets
    // true and is refused.
    if (global && _bGlobalExists.exchange(true))
      throw qv::error(kNotInit, cpSrc, __LINE__, "Global adjustment clipboard alredy exist!");
    _bGlobal = global;
    ulQVRAYFILE_Init(&_Table, kQVRayFileInterfaceVersion);
    if (_Table.ulCreateHandle(&_hContainer) != 0 || !_hContainer) throw callError(__LINE__, "ulCreateHandle");
    // An ordinary clipboard is ready here, with an empty container and no file name.
    if (!global) return;
    const std::string base = getGyraGlobalConfig().srGetBasePathA();
    _sFileName = base + cpFileName;
    if (_Table.ulOpenFile(_hContainer, _sFileName.c_str()) == 0) return;
    // The failed open is expected on a first start, so its error is cleared for the handle and in
    // general before a new file is tried.
    _Table.ulFreeError(_hContainer);
    _Table.ulFreeError(0);
    struct stat st{};
    // lstat looks at the name itself and not at what a link leads to, so a link to nowhere also
    // counts as present and is moved aside. Without any entry of that name there is nothing to
    // keep, and creation follows at once.
    if (::lstat(_sFileName.c_str(), &st) == 0) {
      // A damaged clipboard is kept under the first free backup name, never deleted. The
      // name is taken in the move itself: a file that comes to a name after a look at it
      // (or a link there leading nowhere) is never replaced.
      std::string backup;
      // Set to EEXIST to enter the loop. The names tried are ".bak", ".bak1", ".bak2" and so on; a
      // taken name moves on to the next, while success or any other error ends the search.
      int err = EEXIST;
      for (int i = 0; err == EEXIST; ++i) {
        backup = _sFileName + ".bak" + (i > 0 ? std::to_string(i) : std::string());
        err = qv::iMoveToNewName(_sFileName, backup);
      }
      // Raised before the new file is created, so a damaged file that could not be moved stays
      // where it is.
      if (err != 0)
        throw qv::error(kLibrary, cpSrc, __LINE__, "Cannot keep the damaged clipboard file '%s' as '%s'",
                        _sFileName.c_str(), backup.c_str());
    }
    _vCreateEmptyQVRFile(_sFileName);
    // The new file is opened like an existing one, so from here on both cases have the same state.
    // Calibration data are optional: when they cannot be embedded, only the error is cleared.
    if (_Table.ulOpenFile(_hContainer, _sFileName.c_str()) != 0) throw callError(__LINE__, "ulOpenFile");
    // The calibration data of the base folder go with the clipboard when there are any.
    if (_Table.ulEmbedCalibData(_hContainer, base.c_str()) != 0) _Table.ulFreeError(0);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vInit")
}

void TAdjPictClbd::_vCreateEmptyQVRFile(const std::string& fileName) {
  // The file is a head of three 32-bit words, the header text and a trailer word. The header is
  // taken from the merged configuration; when "Current" is empty there, the first name in the
  // section is entered, provided there is one.
  TGyraFileHeader header;
  const QVMemIniFile merged = getGyraGlobalConfig().GetMergedIniData();
  header.vCopySection(merged);
  if (header.sReadString("ObjektivWechsel", "Current", "").empty()) {
    const std::string name = header.sReadString("ObjektivWechsel", "cpName1", "");
    if (!name.empty()) header.vWriteString("ObjektivWechsel", "Current", name);
  }
  // Made beside its name and put in place whole, through the check every save passes.
  qv::TAtomicFile target(fileName);
  // The stream gets its own duplicate, because fclose closes the descriptor it was given while
  // target still needs its own for commit.
  const int fd = ::dup(target.fd());
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    // Needed only when fdopen failed; after success the descriptor belongs to the stream and
    // fclose ends it.
    if (fd >= 0) ::close(fd);
    throw qv::error(kLibrary, cpSrc, __LINE__, "%s", "");
  }
  try {
    writeU32(f, kFileId);
    writeU32(f, 1);
    // Holds the place of the header's offset. The three words take 3 * 4 = 12 bytes, so the header
    // starts at 12, and that number is written over this 0 at offset 8 once everything else is in
    // the file.
    writeU32(f, 0);
    header.vWrite(f);
    writeU32(f, kTrailer);
    if (std::fseek(f, 8, SEEK_SET) != 0) throw qv::error(kLibrary, cpSrc, __LINE__, "%s", "");
    writeU32(f, 12);
  } catch (...) {
    // Leaves without commit, so the unfinished content is not put in place under fileName.
    std::fclose(f);
    throw;
  }
  // Buffered data may reach the file only now, so a write error can first show here. It must be
  // checked before commit puts the file in place.
  if (std::fclose(f) != 0) throw qv::error(kLibrary, cpSrc, __LINE__, "%s", "");
  target.commit();
}

// ---------------------------------------------------------------------------
// Folders and names

bool TAdjPictClbd::bCheckItemsFolder(QVRAYFILE_FUNC* table, QVRHANDLE handle, const char* name, unsigned long& id) {
  // Looks only at the top level and takes the first folder whose name matches exactly, upper and
  // lower case included. When none matches, id keeps its old value, so callers must go by the
  // return value.
  uint32_t n = 0;
  if (table->ulCtrGetNumberItems(handle, 0, &n) != 0) throw callError(__LINE__, "ulCtrGetNumberItems");
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t entry = 0;
    char buffer[1024] = {};
    if (table->ulCtrGetItemByIndex(handle, 0, i, &entry, buffer, sizeof buffer, nullptr, 0) != 0) continue;
    // Starts as "not a folder", so an entry whose kind cannot be read is never returned as a
    // match.
    uint8_t folder = 0;
    table->ulCtrIsFolder(handle, entry, &folder);
    if (folder && std::strcmp(buffer, name) == 0) {
      id = entry;
      return true;
    }
  }
  return false;
}

void TAdjPictClbd::vCtrGetEntryPath(QVRAYFILE_FUNC* table, QVRHANDLE& handle, unsigned long id, std::string& path) {
  // Walks from the entry up to the root and then joins the names the other way round, each
  // followed by a backslash: entry "b" in top-level folder "a" gives "a\b\". Id 0, the root, gives
  // an empty path.
  path.clear();
  std::vector<std::string> names;
  uint32_t current = static_cast<uint32_t>(id);
  // The chain ends at the root; the bound guards against a damaged parent chain.
  for (int guard = 0; current != 0 && guard < 10000; ++guard) {
    names.push_back(entryName(table, handle, current));
    uint32_t parent = 0, index = 0;
    // When a parent cannot be read the walk stops, and the path starts at the highest folder
    // reached.
    if (table->ulCtrGetItemPosition(handle, current, &parent, &index) != 0) break;
    current = parent;
  }
  for (auto it = names.rbegin(); it != names.rend(); ++it) path += *it + "\\";
}

void TAdjPictClbd::_vCreateItemsFolder(const char* name, unsigned long& id) {
  // The library creates a folder without a name, so the name follows as a second step; until then
  // bCheckItemsFolder cannot find it.
  uint32_t folder = 0;
  _Table.ulCtrNewFolder(_hContainer, 0, &folder);
  _Table.ulCtrRename(_hContainer, folder, name);
  id = folder;
}

uint32_t TAdjPictClbd::_ulTopFolder(QVRHANDLE handle, const char* name) {
  // Works on any container handle, not just the clipboard's own, which the copies into other
  // containers need. It creates the folder only when the top level has none of that name, so
  // repeated copies share one folder.
  unsigned long id = 0;
  if (bCheckItemsFolder(&_Table, handle, name, id)) return static_cast<uint32_t>(id);
  uint32_t folder = 0;
  if (_Table.ulCtrNewFolder(handle, 0, &folder) != 0) throw callError(__LINE__, "ulCtrNewFolder");
  _Table.ulCtrRename(handle, folder, name);
  return folder;
}

std::string TAdjPictClbd::_sGetNewEntryName(unsigned long folder, const char* format) {
  uint32_t n = 0;
  if (_Table.ulCtrGetNumberItems(_hContainer, static_cast<uint32_t>(folder), &n) != 0)
    throw callError(__LINE__, "ulCtrGetNumberItems");
  // The names are collected once, so the search below needs no further library calls.
  std::vector<std::string> used;
  for (uint32_t i = 0; i < n; ++i) {
    char buffer[1024] = {};
    if (_Table.ulCtrGetItemByIndex(_hContainer, static_cast<uint32_t>(folder), i, nullptr, buffer, sizeof buffer,
                                   nullptr, 0) == 0)
      used.emplace_back(buffer);
  }
  // Takes the lowest free number: with "Adjustment00" and "Adjustment02" in use it returns
  // "Adjustment01", so gaps left by deletions are filled. n entries can block at most n numbers,
  // so the loop ends after n + 1 tries at the latest. The format gives a least width only; number
  // 100 simply becomes longer.
  for (unsigned k = 0;; ++k) {
    const std::string name = qv::format(format, k);
    if (std::find(used.begin(), used.end(), name) == used.end()) return name;
  }
}

// ---------------------------------------------------------------------------
// Adding

unsigned long TAdjPictClbd::_ulAddDataItem(unsigned long& folderId, const char* folderName, const char* format,
                                           const char* name, const char* type, const void* data, unsigned long size,
                                           const char* description, bool spectrum) {
  _vCheckInit(cpNotInit);
  // The folder is looked up by name on each call instead of trusting the remembered id, which may
  // be out of date after a clear. folderId refers to the caller's member, so the lookup also
  // renews it.
  if (!bCheckItemsFolder(&_Table, _hContainer, folderName, folderId)) _vCreateItemsFolder(folderName, folderId);
  // A spectrum keeps the given name, or gets cpSpectrum when that is null or empty; pictures are
  // numbered with format, which is null for spectra and so must not be used for them.
  const std::string entry =
      spectrum ? std::string(name && *name ? name : cpSpectrum) : _sGetNewEntryName(folderId, format);
  uint32_t id = 0;
  if (_Table.ulCtrNewItem(_hContainer, static_cast<uint32_t>(folderId), &id) != 0)
    throw qv::error(kLibrary, cpSrc, __LINE__, "%s", cpAppendError);
  if (_Table.ulCtrSetItem(_hContainer, id, entry.c_str(), type ? type : "", data, static_cast<uint32_t>(size)) != 0) {
    // The entry already exists at this point. It is removed again before the error is raised, so a
    // failed call leaves no empty entry behind.
    _Table.ulCtrDeleteItem(_hContainer, id);
    throw qv::error(kLibrary, cpSrc, __LINE__, "%s", cpAppendError);
  }
  // The length includes the closing zero, so "abc" is stored with 4 bytes. A null or empty
  // description is left out.
  if (description && *description &&
      _Table.ulCtrSetDescription(_hContainer, id, description, static_cast<uint32_t>(std::strlen(description) + 1)) !=
          0) {
    _Table.ulCtrDeleteItem(_hContainer, id);
    throw qv::error(kLibrary, cpSrc, __LINE__, "%s", cpAppendError);
  }
  return id;
}

unsigned long TAdjPictClbd::ulAddDataItemAdjPict(const char* type, const void* data, unsigned long size,
                                                 const char* description) {
  try {
    _vCheckInit(cpAdjNotInit);
    return _ulAddDataItem(_ulAdjFolder, cpAdjustment, "Adjustment%02d", nullptr, type, data, size, description, false);
  }
  QV_CATCH_TRACE("TAdjPictClbd::ulAddDataItemAdjPict")
}

unsigned long TAdjPictClbd::ulAddDataItemLumPict(const char* type, const void* data, unsigned long size,
                                                 const char* description) {
  try {
    _vCheckInit(cpLumNotInit);
    return _ulAddDataItem(_ulLumFolder, cpLuminance, "Luminance%03d", nullptr, type, data, size, description, false);
  }
  QV_CATCH_TRACE("TAdjPictClbd::ulAddDataItemLumPict")
}

unsigned long TAdjPictClbd::ulAddDataItemSMCFSpectrum(const char* name, const char* type, const void* data,
                                                      unsigned long size, const char* description) {
  try {
    _vCheckInit("SMCF spectrum clipboard not initialized.");
    // Earlier entries named cpSpectrum go first, so adding under that name replaces the old
    // spectrum instead of putting a second one beside it.
    vClearSpectrumSMCF();
    return _ulAddDataItem(_ulSpectrumFolder, cpSpectrum, nullptr, name, type, data, size, description, true);
  }
  QV_CATCH_TRACE("TAdjPictClbd::ulAddDataItemSMCFSpectrum")
}

// ---------------------------------------------------------------------------
// Counting and clearing

unsigned long TAdjPictClbd::_ulCountFolder(unsigned long& folderId, const char* name, const char* text) {
  // Besides counting, this renews the caller's folder id, on which the copy methods rely. Without
  // the folder the count is 0 and the id stays as it was. Only direct entries are counted.
  _vCheckInit(text);
  if (!bCheckItemsFolder(&_Table, _hContainer, name, folderId)) return 0;
  uint32_t n = 0;
  _Table.ulCtrGetNumberItems(_hContainer, static_cast<uint32_t>(folderId), &n);
  return n;
}

unsigned long TAdjPictClbd::ulGetNumberAdjPicts() {
  try {
    return _ulCountFolder(_ulAdjFolder, cpAdjustment, cpAdjNotInit);
  }
  QV_CATCH_TRACE("TAdjPictClbd::ulGetNumberAdjPicts")
}

unsigned long TAdjPictClbd::ulGetNumberLumPicts() {
  try {
    return _ulCountFolder(_ulLumFolder, cpLuminance, cpLumNotInit);
  }
  QV_CATCH_TRACE("TAdjPictClbd::ulGetNumberLumPicts")
}

bool TAdjPictClbd::bIsSpectrumSMCF() {
  try {
    _vCheckInit(cpNotInit);
    // The folder alone is not enough: it stays when its spectrum is deleted, so an entry named
    // cpSpectrum must be found in it.
    if (!bCheckItemsFolder(&_Table, _hContainer, cpSpectrum, _ulSpectrumFolder)) return false;
    uint32_t n = 0;
    _Table.ulCtrGetNumberItems(_hContainer, static_cast<uint32_t>(_ulSpectrumFolder), &n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t id = 0;
      char buffer[1024] = {};
      if (_Table.ulCtrGetItemByIndex(_hContainer, static_cast<uint32_t>(_ulSpectrumFolder), i, &id, buffer,
                                     sizeof buffer, nullptr, 0) != 0)
        continue;
      // Starts as "folder", so an entry whose kind cannot be read does not count as a spectrum.
      uint8_t folder = 1;
      _Table.ulCtrIsFolder(_hContainer, id, &folder);
      if (!folder && std::strcmp(buffer, cpSpectrum) == 0) return true;
    }
    return false;
  }
  QV_CATCH_TRACE("TAdjPictClbd::bIsSpectrumSMCF")
}

bool TAdjPictClbd::bIsEmpty() {
  try {
    _vCheckInit(cpNotInit);
    // Counts the entries at the top level. A picture folder counts as one even when it holds
    // nothing, so clearing the pictures alone does not make the clipboard empty.
    uint32_t n = 0;
    _Table.ulCtrGetNumberItems(_hContainer, 0, &n);
    return n == 0;
  }
  QV_CATCH_TRACE("TAdjPictClbd::bIsEmpty")
}

void TAdjPictClbd::vGetNumberItems(unsigned long& first, unsigned long& second) {
  try {
    _vCheckInit(cpNotInit);
    // Each result is set to 0 before its pass because the callback only adds to it. The two passes
    // differ in the mode number alone: 1 fills second and 2 fills first.
    second = 0;
    if (_Table.ulCtrPassTree(_hContainer, 0, 1, CountItemsCallback, &second) != 0)
      throw callError(__LINE__, "ulCtrPassTree");
    first = 0;
    if (_Table.ulCtrPassTree(_hContainer, 0, 2, CountItemsCallback, &first) != 0)
      throw callError(__LINE__, "ulCtrPassTree");
  }
  QV_CATCH_TRACE("TAdjPictClbd::vGetNumberItems")
}

void TAdjPictClbd::_vClear(unsigned long folder) {
  // Folder 0 is the root, so that value empties the whole clipboard.
  _vCheckInit(cpNotInit);
  if (_Table.ulCtrClearFolder(_hContainer, static_cast<uint32_t>(folder)) != 0)
    throw callError(__LINE__, "ulCtrClearFolder");
}

void TAdjPictClbd::vClearAll() {
  try {
    _vClear(0);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vClearAll")
}

void TAdjPictClbd::vClearAdjPictsFolder() {
  try {
    // The test for 0 is essential: an id that has not been set would name the root, and _vClear
    // would then remove the spectrum and the other pictures as well.
    if (_ulAdjFolder) _vClear(_ulAdjFolder);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vClearAdjPictsFolder")
}

void TAdjPictClbd::vClearLumPictsFolder() {
  try {
    // The same guard as for the adjustment pictures: 0 must not reach _vClear here.
    if (_ulLumFolder) _vClear(_ulLumFolder);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vClearLumPictsFolder")
}

void TAdjPictClbd::vClearSpectrumSMCF() {
  try {
    _vCheckInit(cpNotInit);
    if (!bCheckItemsFolder(&_Table, _hContainer, cpSpectrum, _ulSpectrumFolder)) return;
    const auto folder = static_cast<uint32_t>(_ulSpectrumFolder);
    uint32_t n = 0;
    if (_Table.ulCtrGetNumberItems(_hContainer, folder, &n) != 0) throw callError(__LINE__, "ulCtrGetNumberItems");
    // From the last index down, so a deletion never moves an entry not yet examined.
    for (uint32_t i = n; i-- > 0;) {
      uint32_t id = 0;
      char buffer[1024] = {};
      if (_Table.ulCtrGetItemByIndex(_hContainer, folder, i, &id, buffer, sizeof buffer, nullptr, 0) != 0) continue;
      // Starts as "folder", so an entry whose kind cannot be read is kept and not deleted.
      uint8_t isFolder = 1;
      _Table.ulCtrIsFolder(_hContainer, id, &isFolder);
      if (!isFolder && std::strcmp(buffer, cpSpectrum) == 0) _Table.ulCtrDeleteItem(_hContainer, id);
    }
  }
  QV_CATCH_TRACE("TAdjPictClbd::vClearSpectrumSMCF")
}

void TAdjPictClbd::vSetChanged(bool changed) {
  try {
    _vCheckInit(cpNotInit);
    if (_Table.ulSetChanged(_hContainer, changed ? 1 : 0) != 0) throw callError(__LINE__, "ulSetChanged");
  }
  QV_CATCH_TRACE("TAdjPictClbd::vSetChanged")
}

bool TAdjPictClbd::bGetChanged() {
  try {
    _vCheckInit(cpNotInit);
    uint8_t changed = 0;
    if (_Table.ulGetChanged(_hContainer, &changed) != 0) throw callError(__LINE__, "ulGetChanged");
    return changed != 0;
  }
  QV_CATCH_TRACE("TAdjPictClbd::bGetChanged")
}

// ---------------------------------------------------------------------------
// Copying

void TAdjPictClbd::_vCopyPass(QVRHANDLE source, uint32_t sourceFolder, QVRHANDLE target, uint32_t targetFolder) {
  TCopyItemsData data;
  data.pTable = &_Table;
  data.hSource = source;
  data.hTarget = target;
  // Links the starting folder to its counterpart, so the first entries reported find a parent in
  // the map. Without this, pictures copied from a folder would land in the root of the target.
  data.idMap[sourceFolder] = targetFolder;
  if (_Table.ulCtrPassTree(source, sourceFolder, 0, CopyItemsCallback, &data) != 0)
    throw callError(__LINE__, "ulCtrPassTree");
}

TAdjPictClbd& TAdjPictClbd::operator+=(const TAdjPictClbd& source) {
  try {
    _vCheckInit(cpNotInit);
    // Adding a clipboard to itself would insert entries into the very tree being passed, so it is
    // left as it is.
    if (&source == this) return *this;
    _vCopyPass(source._hContainer, 0, _hContainer, 0);
    return *this;
  }
  QV_CATCH_TRACE("TAdjPictClbd::operator+=")
}

TAdjPictClbd& TAdjPictClbd::operator=(const TAdjPictClbd& source) {
  try {
    _vCheckInit(cpNotInit);
    // Must come before vClearAll, which would otherwise empty the source too.
    if (&source == this) return *this;
    vClearAll();
    // The folders behind these ids have just been removed. With 0 the clear methods skip them
    // until a lookup sets a valid id again.
    _ulAdjFolder = _ulLumFolder = _ulSpectrumFolder = 0;
    return *this += source;
  }
  QV_CATCH_TRACE("TAdjPictClbd::operator=")
}

// Merges one kind of pictures of another clipboard into this one's folder of that kind.
void TAdjPictClbd::_vCopyKind(const TAdjPictClbd& source, bool adjustment) {
  if (&source == this) return;
  // The counting methods are not const because they renew the remembered folder ids; the pictures
  // of source are not changed.
  auto& src = const_cast<TAdjPictClbd&>(source);
  // The count also sets the source's folder id that the copy below starts from, so it cannot be
  // left out. With no pictures to copy it returns here, before an empty folder is created in this
  // clipboard.
  if ((adjustment ? src.ulGetNumberAdjPicts() : src.ulGetNumberLumPicts()) == 0) return;
  _vCheckInit(adjustment ? cpAdjNotInit : cpLumNotInit);
  unsigned long& folder = adjustment ? _ulAdjFolder : _ulLumFolder;
  folder = _ulTopFolder(_hContainer, adjustment ? cpAdjustment : cpLuminance);
  _vCopyPass(src._hContainer, static_cast<uint32_t>(adjustment ? src._ulAdjFolder : src._ulLumFolder), _hContainer,
             static_cast<uint32_t>(folder));
}

// Copies one kind of pictures into that kind's top-level folder of another container.
void TAdjPictClbd::_vCopyKind2QVR(QVRHANDLE target, bool adjustment) {
  _vCheckInit(adjustment ? cpAdjNotInit : cpLumNotInit);
  // Has to run before folder is read, because counting is what brings the remembered id up to
  // date.
  const unsigned long n = adjustment ? ulGetNumberAdjPicts() : ulGetNumberLumPicts();
  const unsigned long folder = adjustment ? _ulAdjFolder : _ulLumFolder;
  if (n == 0 || folder == 0) return;
  // The target's folder is looked up or created only now, so a clipboard without pictures of this
  // kind leaves the other container unchanged. The entries keep their names and are not numbered
  // anew.
  _vCopyPass(_hContainer, static_cast<uint32_t>(folder), target,
             _ulTopFolder(target, adjustment ? cpAdjustment : cpLuminance));
}

void TAdjPictClbd::vCopyAdjPicts(const TAdjPictClbd& source) {
  try {
    _vCopyKind(source, true);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vCopyAdjPicts")
}

void TAdjPictClbd::vCopyLumPicts(const TAdjPictClbd& source) {
  try {
    _vCopyKind(source, false);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vCopyLumPicts")
}

void TAdjPictClbd::vCopyAdjPicts2QVR(QVRHANDLE target) {
  try {
    _vCopyKind2QVR(target, true);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vCopyAdjPicts2QVR")
}

void TAdjPictClbd::vCopyLumPicts2QVR(QVRHANDLE target) {
  try {
    _vCopyKind2QVR(target, false);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vCopyLumPicts2QVR")
}

void TAdjPictClbd::vCopyAll2QVR(QVRHANDLE target) {
  try {
    _vCheckInit(cpNotInit);
    uint32_t n = 0;
    if (_Table.ulCtrGetNumberItems(_hContainer, 0, &n) != 0) throw callError(__LINE__, "ulCtrGetNumberItems");
    // From root to root, so the merge rule of the callback applies: pictures join the target's own
    // picture folders when it has them, while other folders, the spectrum's included, are added as
    // new ones.
    _vCopyPass(_hContainer, 0, target, 0);
  }
  QV_CATCH_TRACE("TAdjPictClbd::vCopyAll2QVR")
}

}  // namespace Gyra

// Adding disk files, folders and clipboard file lists to the container.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <dirent.h>
#include <memory>

#include "ImageItemCodec.h"
#include "ItemRules.h"
#include "QvClipboard.h"
#include "ReadFile.h"
#include "TItemDialogs.h"
#include "TLanguage.h"
#include "TQVRDataContainerForm.h"
#include "VclErrorBox.h"
#include "ItemsCheck.h"
#include "qvexception.h"
#include "qvutils_filework.h"

namespace {

using langtext::L;

// The answer a ticked "for all" box gave to name conflicts (Yes adds, No skips).
int gConflictAnswer = 0;

// Reads the regular file that lstat found, through the one way in and never through a link:
// a name replaced since by a link, a FIFO or another file is not read.
bool readFile(const std::string& path, const struct stat& seen, std::string& out, bool& opened) {
  // Tells the caller which of two failures happened: false means the file could not be opened or
  // is no longer the one seen, true means that reading it failed. bAddFile chooses its message by
  // this.
  opened = false;
  const qv::TReadOpen r = qv::openForReading(path, int64_t(seen.st_size));
  if (r.state != qv::TReadOpen::kOpened) return false;
  struct stat st {};
  // Device and inode together identify a file, so a name that was replaced after lstat shows up as
  // a different pair. The descriptor is closed here because sReadAndClose has not taken it over
  // yet.
  if (::fstat(r.fd, &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) {
    ::close(r.fd);
    return false;
  }
  opened = true;
  try {
    out = qv::sReadAndClose(r.fd, path, int64_t(seen.st_size), r.size);
  } catch (const qv::Error&) {
    // The caller learns of the failure from the return value, so the stored error is dropped.
    qv::deleteError();
    return false;
  }
  // A file that changed its length in between counts as a read error, for example 900 bytes read
  // where lstat saw 1000.
  return out.size() == size_t(seen.st_size);
}

}  // namespace

int TQVRDataContainerForm::_iAsk(const std::string& text, const std::string& caption, unsigned flags) {
  return vcl::iMessageBox(text, caption, flags, this);
}

// Fills two parallel lists, where a size of -1 marks a folder. The entries keep the order in which
// the system delivers them. A folder that cannot be opened gives 0, just like an empty one.
int TQVRDataContainerForm::iListDirectory(const std::string& path, std::vector<std::string>& paths,
                                          std::vector<int64_t>& sizes) {
  paths.clear();
  sizes.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return 0;
  // The slash is added just when it is missing, so "/" gives "/name" and not "//name".
  const std::string base = path.empty() || path.back() == '/' ? path : path + "/";
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Links are not followed: neither a linked folder nor a linked file is added.
    if (::lstat((base + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      paths.push_back(base + name);
      sizes.push_back(-1);
    } else if (S_ISREG(st.st_mode)) {
      paths.push_back(base + name);
      sizes.push_back(int64_t(st.st_size));
    }
  }
  ::closedir(dir);
  return int(paths.size());
}

// Compares whole element names, name and extension joined, after sLowerExtension has been applied
// to both sides. The element with the id except is passed over.
bool TQVRDataContainerForm::_bNameExists(uint32_t folder, const std::string& elementName, uint32_t except) {
  uint32_t n = 0;
  QVR_CHECK(_table.ulCtrGetNumberItems(_hContainer, folder, &n));
  const std::string wanted = qvr::sLowerExtension(elementName);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t id = 0;
    char name[256] = {}, ext[256] = {};
    QVR_CHECK(_table.ulCtrGetItemByIndex(_hContainer, folder, i, &id, name, 255, ext, 255));
    if (id != except && qvr::sLowerExtension(qvr::sElementName(name, ext)) == wanted) return true;
  }
  return false;
}

// Adds one file, or a folder through bAddDirectory. True means that the run goes on, even if this
// file was skipped; false ends the whole run, and _vRunAdd then removes what was added. The checks
// go from name to conflict, size and free space, and the container is changed after they have
// passed.
bool TQVRDataContainerForm::bAddFile(uint32_t folder, const std::string& path, int type, int index, int count,
                                     std::vector<uint32_t>& added) {
  const std::string error = L("Fehler", "Error");
  const std::string warning = L("Warnung", "Warning");
  struct stat st {};
  // lstat does not follow links, so a link is neither folder nor regular file and ends in the
  // question about files that cannot be opened.
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  // The file system decides between folder and file, not the extension.
  const bool isDir = exists && S_ISDIR(st.st_mode);
  // A folder type that the disk does not confirm falls back to binary, which is also the type
  // examined for camera RAW content further down.
  if (!isDir && type == qvr::itFolder) type = qvr::itBinary;
  std::string elementName = qvr::sGetElementName(path);
  if (isDir) {
    // Trailing slashes go first, since "/data/scan/" would otherwise give an empty name instead of
    // "scan". The root keeps its slash, gives an empty name and is left to the name rules.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    elementName = p.substr(p.find_last_of('/') + 1);
  }
  {
    // Added under the one rule of the container's names: a name the tree would refuse for a
    // rename or a new folder is not added either.
    std::string name = elementName, ext;
    // A folder name is not split: "v1.2" stays whole and has no extension.
    if (!isDir) ulFileWork_Split(path, nullptr, &name, &ext);
    const std::string refusal =
        qvr::sElementNameRefusal(name, isDir ? qvr::ENameUse::kAddFolder : qvr::ENameUse::kAddFile, path, ext);
    if (!refusal.empty())
      return _iAsk(refusal + (isDir ? L("\nDer Ordner wird nicht hinzugefügt.\r\nMöchten Sie trotzdem mit dem Einfügen der "
                                        "verbleibenden Datei(en) fortfahren?",
                                        "\nThe folder is not added.\r\nDo you want to proceed with pasting of remaining "
                                        "file(s)?")
                                    : L("\nDie Datei wird nicht hinzugefügt.\r\nMöchten Sie trotzdem mit dem Einfügen der "
                                        "verbleibenden Datei(en) fortfahren?",
                                        "\nThe file is not added.\r\nDo you want to proceed with pasting of remaining "
                                        "file(s)?")),
                   error, vcl::MB_OKCANCEL) == vcl::IDOK;
  }
  if (_bNameExists(folder, elementName)) {
    // The stored answer is used while the box is ticked and an answer exists. If No was given with
    // the tick, later conflicts are skipped without a question.
    int answer = gConflictAnswer;
    if (!bNameConflictForAll || !answer) {
      TMsgBoxCheckForAll box(this, &bNameConflictForAll, warning,
                             qv::format(L("Der Ordner enthält bereits einen Eintrag mit dem Namen '%s'.\r\nSoll die "
                                          "Datei bzw. der Ordner '%s' trotzdem hinzugefügt werden?",
                                          "The folder already contains an element with the name '%s'.\r\nShall the "
                                          "file or the folder '%s' be added anyway?"),
                                        elementName.c_str(), path.c_str()),
                             TMsgBoxCheckForAll::btnYes | TMsgBoxCheckForAll::btnNo | TMsgBoxCheckForAll::btnCancel);
      answer = box.iShow();
      // Cancel is not stored, as it ends the run anyway; 0 makes the next conflict ask again.
      gConflictAnswer = bNameConflictForAll && answer != vcl::IDCANCEL ? answer : 0;
    }
    // No skips this element and lets the run go on, Yes falls through to the adding, and Cancel
    // ends the run.
    if (answer == vcl::IDNO) return true;
    if (answer != vcl::IDYES) return false;
  }
  // Folders leave here, because the checks below concern the content of a file. The files inside
  // come back through bAddFile one by one.
  if (isDir) return bAddDirectory(folder, path, elementName, added);

  const std::string cannotOpen = qv::format(
      L("Die Datei '%s' kann nicht geöffnet werden.\nMöchten Sie trotzdem mit dem Einfügen der Datei(en) fortfahren?",
        "Cannot open file '%s'.\nDo you want to proceed with pasting of file(s)?"),
      path.c_str());
  uint64_t size = 0;
  if (!exists || !S_ISREG(st.st_mode) || ulFileWork_GetFileSizeA(path.c_str(), 0, &size)) {
    vError_Delete();
    return _iAsk(cannotOpen, error, vcl::MB_OKCANCEL) == vcl::IDOK;
  }
  // From here on the size from lstat counts, the same one that readFile compares with the bytes it
  // read.
  size = uint64_t(st.st_size);
  if (size > qvr::kMaxItemFileSize) {
    // Once the box was ticked, further files that are too large are skipped silently.
    if (bSizeLimitForAll) return true;
    // The last file of a list gets the text without the question about remaining files: with three
    // files, indexes 0 and 1 ask and index 2 does not.
    const std::string text =
        index < count - 1
            ? qv::format(L("Die Größe der Datei '%s' übersteigt den maximal zulässigen Wert von %d MB. Die Datei wird "
                           "nicht hinzugefügt.\r\nMöchten Sie trotzdem mit dem Einfügen der verbleibenden Datei(en) "
                           "fortfahren?",
                           "The size of the file '%s' exceeds the maximum permissible value of %d MB. The file is "
                           "not added.\r\nDo you want to proceed with pasting of the remaining file(s)?"),
                         path.c_str(), 30)
            : qv::format(L("Die Größe der Datei '%s' übersteigt den maximal zulässigen Wert von %d MB. Die Datei wird "
                           "nicht hinzugefügt.",
                           "The size of the file '%s' exceeds the maximum permissible value of %d MB. The file is "
                           "not added."),
                         path.c_str(), 30);
    TMsgBoxCheckForAll box(this, &bSizeLimitForAll, warning, text,
                           TMsgBoxCheckForAll::btnYes | TMsgBoxCheckForAll::btnCancel);
    return box.iShow() == vcl::IDYES;
  }
  // Asked anew for each file, because the files added before have used up space.
  uint32_t space = 0;
  QVR_CHECK(_table.ulCtrGetFreeSpace(_hContainer, &space));
  if (size > space) {
    return _iAsk(qv::format(L("Für die Datei '%s' steht nicht genügend Speicherplatz zur Verfügung.\nDie Datei wird "
                              "nicht hinzugefügt.\r\nMöchten Sie trotzdem mit dem Einfügen der verbleibenden "
                              "Datei(en) fortfahren?",
                              "There is not enough space for storing file '%s'.\nThe file is not added.\r\nDo you "
                              "want to proceed with pasting of remaining file(s)?"),
                            path.c_str()),
                 error, vcl::MB_OKCANCEL) == vcl::IDOK;
  }
  std::string bytes;
  bool opened = false;
  // The bytes are read before an item is created, so a read error leaves nothing in the container
  // to undo.
  if (!readFile(path, st, bytes, opened)) {
    if (!opened) return _iAsk(cannotOpen, error, vcl::MB_OKCANCEL) == vcl::IDOK;
    return _iAsk(qv::format(L("Beim Lesen der Datei '%s' ist ein Fehler aufgetreten.\nMöchten Sie trotzdem mit dem "
                              "Einfügen der Datei(en) fortfahren?",
                              "Error on reading file '%s'.\nDo you want to proceed with pasting of file(s)?"),
                            path.c_str()),
                 error, vcl::MB_OKCANCEL) == vcl::IDOK;
  }
  const std::string internal =
      qv::format(L("Interner Fehler beim Einfügen der Datei '%s'.\nDer Einfügevorgang wird abgebrochen.",
                   "Internal error while inserting file '%s'.\nThe insertion process is terminated."),
                 path.c_str());
  uint32_t id = 0;
  // A failure of the container itself ends the run without a choice, unlike the file problems
  // above.
  if (_table.ulCtrNewItem(_hContainer, folder, &id)) {
    vError_Delete();
    _iAsk(internal, error, vcl::MB_OK);
    return false;
  }
  std::string name, ext;
  ulFileWork_Split(path, nullptr, &name, &ext);
  // Camera RAW pictures are image items whatever their extension says: recognised by their
  // content, as the image view recognises them when it shows them.
  if (type == qvr::itBinary && qvr::bIsCameraRawFile(ext, bytes.data(), bytes.size())) type = qvr::itImage;
  // The type is kept as text in the item's description, so it must be final by now; an image is
  // stored as "Type=1".
  const std::string description = qv::format("[DataItemFileType]\nType=%d\n", type);
  // The description is written after the content succeeded. The size fits 32 bits, because it was
  // compared with the free space, itself a 32-bit number.
  if (_table.ulCtrSetItem(_hContainer, id, name.c_str(), ext.c_str(), bytes.data(), uint32_t(bytes.size())) ||
      _table.ulCtrSetDescription(_hContainer, id, description.c_str(), uint32_t(description.size()))) {
    vError_Delete();
    // The id is not in added yet, so the later clean-up would not find this item and it has to be
    // deleted here.
    _table.ulCtrDeleteItem(_hContainer, id);
    vError_Delete();
    _iAsk(internal, error, vcl::MB_OK);
    return false;
  }
  vSetChanged(true);
  added.push_back(id);
  // Lets waiting events run, so that a request to cancel can arrive during a long run. The item is
  // already in added and is then removed with the others.
  QApplication::processEvents();
  return !bCancelRequested;
}

bool TQVRDataContainerForm::bAddDirectory(uint32_t folder, const std::string& path, const std::string& elementName,
                                          std::vector<uint32_t>& added) {
  uint32_t id = 0;
  QVR_CHECK(_table.ulCtrNewFolder(_hContainer, folder, &id));
  // Recorded before the renaming and the content, so that a failure in either still lets
  // _vRemoveAdded find the folder.
  added.push_back(id);
  QVR_CHECK(_table.ulCtrRename(_hContainer, id, elementName.c_str()));
  vSetChanged(true);
  std::vector<std::string> paths;
  std::vector<int64_t> sizes;
  const int n = iListDirectory(path, paths, sizes);
  // Index and count refer to this folder alone, not to the whole run. Subfolders recurse through
  // bAddFile, and a false from any depth is passed up unchanged.
  for (int j = 0; j < n; ++j) {
    std::string ext;
    ulFileWork_Split(paths[size_t(j)], nullptr, nullptr, &ext);
    const int type = sizes[size_t(j)] < 0 ? int(qvr::itFolder) : _pItemForm->iGetTypeOfExtension(ext);
    if (!bAddFile(id, paths[size_t(j)], type, j, n, added)) return false;
  }
  return true;
}

void TQVRDataContainerForm::_vRemoveAdded(std::vector<uint32_t>& added, bool rebuild) {
  // Goes backwards, so content is removed before its folder: with folder 5 and files 6 and 7
  // added, the order is 7, 6, 5. An id whose kind cannot be determined is passed over.
  for (auto it = added.rbegin(); it != added.rend(); ++it) {
    uint8_t folder = 0;
    if (_table.ulCtrIsFolder(_hContainer, *it, &folder) == 0) {
      if (folder) _table.ulCtrDeleteFolder(_hContainer, *it, 1);
      else _table.ulCtrDeleteItem(_hContainer, *it);
    }
    vError_Delete();
  }
  added.clear();
  if (rebuild) {
    // An error while rebuilding is swallowed, because leaving from here would skip the rest of
    // _vRunAdd and keep the commands disabled.
    try {
      vFillTree(0);
    } catch (const qv::Error&) {
      qv::deleteError();
    }
  }
}

uint32_t TQVRDataContainerForm::_uTargetFolder(QTreeWidgetItem* node) {
  // A data item selected: its files go beside it, into its folder.
  const uint32_t id = uNodeId(node);
  if (_bIsFolder(id)) return id;
  uint32_t folder = 0, index = 0;
  QVR_CHECK(_table.ulCtrGetItemPosition(_hContainer, id, &folder, &index));
  return folder;
}

// The common frame for adding: it notes the changed states, blocks the commands, runs body and
// takes everything added back if body returns false or a qv::Error is thrown. A cancelled run ends
// without a message, a failed one shows failureText.
void TQVRDataContainerForm::_vRunAdd(Qt::CursorShape cursor,
                                     const std::function<bool(uint32_t, std::vector<uint32_t>&)>& body,
                                     const std::function<std::string(const std::vector<uint32_t>&)>& failureText) {
  QTreeWidgetItem* node = TreeView1->currentItem();
  const bool changedBefore = _bChanged;
  uint8_t containerChanged = 0;
  // The container has a changed state of its own beside _bChanged, so both are noted before the
  // run touches anything.
  if (_table.ulGetChanged(_hContainer, &containerChanged)) vError_Delete();
  std::vector<uint32_t> added;
  // The "for all" answers hold for one run; without this reset, a tick from an earlier run would
  // decide new conflicts.
  bNameConflictForAll = bSizeLimitForAll = bCancelRequested = false;
  gConflictAnswer = 0;
  _bAdding = true;
  _vSetCommandsEnabled(false);
  QApplication::setOverrideCursor(cursor);
  bool cancelled = false;
  bool failed = false;
  try {
    // Stores the open item before body rebuilds the tree.
    vSaveCurrentItem(false);
    cancelled = !body(_uTargetFolder(node), added);
  } catch (const qv::Error&) {
    failed = true;
  }
  QApplication::restoreOverrideCursor();
  _bAdding = false;
  if (cancelled || failed) {
    // The text must be built before the clean-up, as vAddFiles looks up the name of the first
    // added item in the container and _vRemoveAdded empties the list.
    const std::string text = failed ? failureText(added) : std::string();
    qv::deleteError();
    _vRemoveAdded(added, true);
    vSetChanged(changedBefore);
    // The container holds what it held before, so its own changed state goes back too.
    _table.ulSetChanged(_hContainer, containerChanged);
    if (failed) _iAsk(text, L("Fehler", "Error"), vcl::MB_OK | vcl::MB_SYSTEMMODAL);
  }
  _vSetCommandsEnabled(true);
}

void TQVRDataContainerForm::vAddFiles() {
  if (!_bCanEdit() || !TreeView1->currentItem() || !_pItemForm) return;
  if (!OpenDialog) return;
  OpenDialog->Filter = _pItemForm->sGetOpenFilter();
  if (!OpenDialog->Execute(this)) return;
  // Tells the failure text how far body came: the first added item is named just when the error
  // arose during the rebuilding of the tree.
  bool inRebuild = false;
  auto body = [&](uint32_t folder, std::vector<uint32_t>& added) {
    const int category = _pItemForm->iGetTypeOfFilterIndex(OpenDialog->FilterIndex, nullptr);
    // An empty list of files means that the single FileName holds the choice.
    const std::vector<std::string> files =
        OpenDialog->Files.empty() ? std::vector<std::string>{OpenDialog->FileName} : OpenDialog->Files;
    const int n = int(files.size());
    for (int i = 0; i < n; ++i) {
      std::string ext;
      ulFileWork_Split(files[size_t(i)], nullptr, nullptr, &ext);
      // The binary category accepts any extension and takes the type from it; another category
      // requires a fitting extension and sets the type itself.
      if (category == qvr::itBinary || _pItemForm->bExtensionFitsType(category, ext)) {
        const int type = category == qvr::itBinary ? _pItemForm->iGetTypeOfExtension(ext) : category;
        if (!bAddFile(folder, files[size_t(i)], type, i, n, added)) return false;
        continue;
      }
      const std::string base = qv::format(
          L("Der Typ der ausgewählten Datei '%s'\nwird von der gewählten Dateikategorie nicht unterstützt.\nDie "
            "Datei wird nicht in den Container der Zusatzdaten eingefügt!",
            "The type of selected file '%s'\nis not supported by the selected file category.\nThe file is not "
            "inserted in the container of additional data!"),
          files[size_t(i)].c_str());
      // After the last file there is nothing left to ask. Leaving the loop, instead of returning
      // false, keeps the files added before it.
      if (i == n - 1) {
        _iAsk(base, L("Fehler", "Error"), vcl::MB_OK | vcl::MB_SYSTEMMODAL);
        break;
      }
      const std::string question = base + L("\nMöchten Sie trotzdem mit dem Einfügen der Dateien fortfahren?",
                                            "\nDo you want to proceed with pasting of file(s)?");
      // Declining returns false, which also takes back the files already added in this run.
      if (_iAsk(question, L("Fehler", "Error"), vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_SYSTEMMODAL) !=
          vcl::IDYES)
        return false;
    }
    // The tree is rebuilt once after the loop; if nothing was added, it stays as it is.
    if (!added.empty()) {
      inRebuild = true;
      vFillTree(added.front());
    }
    return true;
  };
  auto failure = [&](const std::vector<uint32_t>& added) {
    if (!inRebuild || added.empty()) return std::string(L("Fehler beim Lesen einer Datei.", "Error on reading file."));
    // Zeroed buffers keep the message well formed even when the item cannot be fetched.
    char name[260] = {}, ext[260] = {};
    _table.ulCtrGetItem(_hContainer, added.front(), name, 260, ext, 260, nullptr, nullptr);
    vError_Delete();
    return qv::format(added.size() == 1
                          ? L("Beim Lesen der Datei '%s%s' ist ein Fehler aufgetreten.\nDie Datei wird nicht "
                              "hinzugefügt.\r\n",
                              "Error on reading file '%s%s'.\nThe file is not added.\r\n")
                          : L("Beim Lesen der Datei '%s%s' ist ein Fehler aufgetreten.\nDie ausgewählten Dateien "
                              "werden nicht hinzugefügt.\r\n",
                              "Error on reading file '%s%s'.\nThe selected files are not added.\r\n"),
                      name, ext);
  };
  _vRunAdd(Qt::BusyCursor, body, failure);
}

void TQVRDataContainerForm::miAddFileItemClick() { vAddFiles(); }

void TQVRDataContainerForm::miAddClpbrdItemClick() {
  if (!_bCanEdit() || !TreeView1->currentItem()) return;
  QVCLIPHANDLE h = 0;
  if (ulClipBoard_CreateHandle(0, &h)) {
    ulError_GetCode();
    vError_Delete();
    return;
  }
  std::vector<std::string> paths;
  uint32_t formats = 0;
  ulClipBoard_GetNumberFormat(h, &formats);
  bool hdrop = false;
  for (uint32_t i = 0; i < formats; ++i) {
    uint32_t f = 0;
    if (ulClipBoard_GetFormat(h, i, &f, 0) == 0 && f == CF_HDROP) hdrop = true;
  }
  if (hdrop) {
    uint32_t count = 0, length = 0;
    // The first call has no buffers and asks for the number of paths and the length to reserve;
    // the second one fetches the text.
    if (ulClipBoard_GetDataHDrop(h, &count, &length, nullptr) == 0 && count > 0 && length > 1) {
      std::vector<std::u16string> store(count, std::u16string(length, u'\0'));
      std::vector<char16_t*> buffers;
      // These pointers lead into store, so its strings must not be resized until the paths are
      // copied.
      for (auto& s : store) buffers.push_back(s.data());
      // One unit less than was reserved, so the last one stays zero: with a length of 20, 19 units
      // are offered.
      uint32_t fetch = length - 1;
      if (ulClipBoard_GetDataHDrop(h, &count, &fetch, buffers.data()) == 0)
        for (uint32_t i = 0; i < count; ++i)
          paths.push_back(QString::fromStdU16String(std::u16string(buffers[i])).toStdString());
    }
  }
  // The paths are copies by now, so the clipboard is released before vAddPaths starts asking
  // questions.
  ulClipBoard_DeleteHandle(&h);
  vError_Delete();
  if (!paths.empty()) vAddPaths(paths);
}

void TQVRDataContainerForm::vAddPaths(const std::vector<std::string>& paths) {
  if (!_bCanEdit() || !TreeView1->currentItem() || !_pItemForm) return;
  auto body = [&](uint32_t folder, std::vector<uint32_t>& added) {
    const int n = int(paths.size());
    for (int i = 0; i < n; ++i) {
      std::string ext;
      ulFileWork_Split(paths[size_t(i)], nullptr, nullptr, &ext);
      // There is no file category here, so the type follows from the extension; bAddFile corrects
      // it for folders by looking at the disk.
      if (!bAddFile(folder, paths[size_t(i)], _pItemForm->iGetTypeOfExtension(ext), i, n, added)) return false;
    }
    if (!added.empty()) vFillTree(added.front());
    return true;
  };
  _vRunAdd(Qt::WaitCursor, body, [](const std::vector<uint32_t>&) {
    return std::string(L("Fehler beim Lesen einer Datei.", "Error on reading file."));
  });
}

/*
 * Holds one item's bytes unchanged and passes them between the caller, files the user picks and an
 * outside program. vSetData or vLoadFile fills _data; vGetData, vSaveFile and iWriteTempFile hand
 * the same bytes on, and _bHasData tells an item with content from an empty one. Viewing goes
 * through a copy on disk whose path stays in _szTempFile, so that the next viewing or the
 * destructor can remove it. The click handlers ask the user and leave the work to methods that
 * show no dialogs.
 */
#include "TDataItemBinaryForm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QVBoxLayout>
#include <cstdio>

#include "AtomicFile.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "VclErrorBox.h"
#include "qvexception.h"
#include "qvutils_filework.h"
#include "qvutils_ini.h"

TDataItemBinaryForm::TDataItemBinaryForm(QWidget* owner, bool readOnly) : TDataItemControl(owner, readOnly) {
  setObjectName("DataItemBinaryForm");
  resize(417, 230);
  vSetFileTypes(qvr::binaryFileTypes());
  auto* layout = new QVBoxLayout(this);
  ToolButton1 = new QToolButton(this);
  ToolButton1->setPopupMode(QToolButton::InstantPopup);
  FilePopupMenu = new QMenu(this);
  miLoadFile = FilePopupMenu->addAction("Laden ...");
  FilePopupMenu->addSeparator();
  miSaveFile = FilePopupMenu->addAction("Speichern unter ...");
  ToolButton1->setMenu(FilePopupMenu);
  layout->addWidget(ToolButton1, 0, Qt::AlignLeft);
  gbBinaryFile = new QGroupBox(" Binärdatei ", this);
  gbBinaryFile->setMinimumSize(393, 142);
  lbFileName = new QLabel("Name:", gbBinaryFile);
  lbFileName->move(16, 24);
  labelName = new QLabel("-", gbBinaryFile);
  labelName->setGeometry(56, 24, 329, 28);
  labelName->setWordWrap(true);
  labelName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbFileSize = new QLabel("Größe:", gbBinaryFile);
  lbFileSize->move(16, 55);
  labelFileSizeValue = new QLabel("-", gbBinaryFile);
  labelFileSizeValue->setGeometry(56, 55, 200, 16);
  lbFileExt = new QLabel("Typ", gbBinaryFile);
  lbFileExt->move(16, 71);
  labelFileExtValue = new QLabel("-", gbBinaryFile);
  labelFileExtValue->setGeometry(56, 71, 200, 16);
  btViewFile = new QPushButton("Anzeigen...", gbBinaryFile);
  btViewFile->setGeometry(16, 99, 89, 22);
  layout->addWidget(gbBinaryFile);
  layout->addStretch(1);
  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly | vcl::ofPathMustExist;
  connect(miLoadFile, &QAction::triggered, this, &TDataItemBinaryForm::miLoadFileClick);
  connect(miSaveFile, &QAction::triggered, this, &TDataItemBinaryForm::miSaveFileClick);
  connect(btViewFile, &QPushButton::clicked, this, &TDataItemBinaryForm::btViewFileClick);
  // FormCreate
  OpenDialog1.Filter = sGetFilterList();
  OpenDialog1.FilterIndex = iGetOwnPatternIndex() + 1;
  // Applies the state the base constructor stored to the menu, so it has to follow the creation of
  // miLoadFile. Inside a constructor the call reaches this class's version, not one of a derived
  // class.
  bSetReadOnly(bIsReadOnly());
  vSetLanguage();
}

TDataItemBinaryForm::~TDataItemBinaryForm() {
  // The copy lives no longer than the view. A program that still has it open keeps reading through
  // its descriptor, but the name is gone.
  if (!_szTempFile.empty()) ::unlink(_szTempFile.c_str());
}

void TDataItemBinaryForm::vSetLanguage() {
  ToolButton1->setText(TLanguage::TLanguageString("&Datei", "&File"));
  miLoadFile->setText(TLanguage::TLanguageString("Laden...", "Load..."));
  miSaveFile->setText(TLanguage::TLanguageString("Speichern unter...", "Save as..."));
  gbBinaryFile->setTitle(TLanguage::TLanguageString("Binärdatei", "Binary file"));
  lbFileSize->setText(TLanguage::TLanguageString("Größe", "Size"));
  lbFileExt->setText(TLanguage::TLanguageString("Typ", "Type"));
  btViewFile->setText(TLanguage::TLanguageString("Anzeigen...", "View..."));
}

void TDataItemBinaryForm::vSetData(const char* name, const char* ext, const void* data, uint32_t size,
                                   const void* settings, uint32_t settingsSize) {
  // Comes first because the base stores the name and extension that vShowFileInfo reads below.
  TDataItemControl::vSetData(name, ext, data, size, settings, settingsSize);
  // A null pointer and a size of 0 both count as no content, so the string is never built from
  // null.
  _bHasData = data && size > 0;
  _data = _bHasData ? std::string(static_cast<const char*>(data), size) : std::string();
  vShowFileInfo();
}

void TDataItemBinaryForm::vShowFileInfo() {
  labelName->setText(QString::fromStdString(sName));
  // The size is in units of 1024 bytes with two decimals: 1536 bytes are 1536 / 1024 = 1.5 kB.
  labelFileSizeValue->setText(QString::fromStdString(qv::screenFormat("%.2f kB", double(_data.size()) / 1024.0)));
  std::string ext = sExtension;
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  labelFileExtValue->setText(QString::fromStdString(ext));
}

void TDataItemBinaryForm::vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  if (!_bHasData) {
    if (sizeOut) *sizeOut = 0;
    return;
  }
  vCopyOut(_data, buffer, bufferSize, sizeOut);
}

bool TDataItemBinaryForm::bSetReadOnly(bool value) {
  // Loading alone is barred, since it replaces the content; saving and viewing leave the item as
  // it is and stay enabled.
  miLoadFile->setEnabled(!value);
  return TDataItemControl::bSetReadOnly(value);
}

void TDataItemBinaryForm::vLoadFile(const std::string& path) {
  // A file that is refused throws here, before anything is assigned, so the old bytes, name and
  // state survive. An empty file is accepted: _bHasData turns false and vGetData then reports size
  // 0.
  _data = sReadItemFile(path);
  _bHasData = !_data.empty();
  vSetNameFromPath(path);
  // Set after the bytes and the name, because the change callback runs inside this call and may
  // ask the view for them.
  vSetModified(true);
  vShowFileInfo();
}

void TDataItemBinaryForm::vSaveFile(const std::string& path) {
  // Without content no file is created, and an existing one at this path is left alone.
  if (!_bHasData) return;
  qv::writeFileAtomically(path, _data);
}

int TDataItemBinaryForm::iWriteTempFile() {
  // The old copy goes first, since the new one often has the same name and O_EXCL below refuses a
  // name that exists. A copy already deleted by someone else is no obstacle. On -1 _szTempFile
  // still names the old copy.
  if (!_szTempFile.empty() && ulFileWork_ExistFile(_szTempFile.c_str())) {
    if (::unlink(_szTempFile.c_str()) != 0) return -1;
  }
  // Only one plain name inside the private folder: the item's name cannot reach elsewhere.
  const std::string path = qvutils::sPrivateTempDir() + qvr::sSafeFileComponent(sName + sExtension);
  // O_EXCL together with O_CREAT makes the open fail on any existing entry, a symbolic link
  // included, so the bytes land only in a file created here. Mode 0600 keeps other users out, and
  // O_CLOEXEC keeps the descriptor from programs started later.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    throw qv::error(0x3500000, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Anlegen der temporären Datei", "Error creating temporary file"));
  // write may take fewer bytes than offered: of 10 bytes it may take 6, then done is 6 and the
  // next round offers the remaining 4. An error or a result of 0 ends the loop with done short of
  // the size.
  size_t done = 0;
  while (done < _data.size()) {
    const ssize_t n = ::write(fd, _data.data() + done, _data.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool ok = done == _data.size() && ::fsync(fd) == 0;
  ::close(fd);
  // A partial copy is deleted before the error is raised, so no program is ever handed a truncated
  // file.
  if (!ok) {
    ::unlink(path.c_str());
    throw qv::error(0x3600000, __FILE__, __LINE__,
                    QV_LANG("Fehler beim Schreiben der temporären Datei", "Error writing temporary file"));
  }
  // Recorded only once the copy is complete; vcl::bOpenDocument gets this path.
  _szTempFile = path;
  return 0;
}

void TDataItemBinaryForm::miLoadFileClick() {
  vcl::vRunUserAction(__FILE__, [&] {
    if (OpenDialog1.Execute(this)) vLoadFile(OpenDialog1.FileName);
  });
}

void TDataItemBinaryForm::miSaveFileClick() {
  vcl::vRunUserAction(__FILE__, [&] {
    // Built at each click because vSetData and vLoadFile can change the extension.
    SaveDialog1.Filter = sGetFilter(sExtension);
    SaveDialog1.FilterIndex = 1;
    if (!sName.empty() && !sExtension.empty()) SaveDialog1.FileName = sName + sExtension;
    if (SaveDialog1.Execute(this)) vSaveFile(SaveDialog1.FileName);
  });
}

void TDataItemBinaryForm::btViewFileClick() {
  vcl::vRunUserAction(__FILE__, [&] {
    // An empty result means that no question is needed. Otherwise the user must agree before the
    // copy is written, and the default is the second button, No.
    const std::string dangerous = qvr::sGetDangerousExtension(sExtension);
    if (!dangerous.empty()) {
      const std::string text = qv::format(
          TLanguage::TLanguageString(
              "Der Dateityp '%s' wird als potenziell gefährlich eingestuft.\nSoll die Datei trotzdem geöffnet werden?",
              "The data type '%s' is classified as potentially dangerous.\nOpen the file all the same?"),
          dangerous.c_str());
      if (vcl::iMessageBox(text, TLanguage::TLanguageString("Warnung", "Warning"),
                           vcl::MB_ICONWARNING | vcl::MB_YESNO | vcl::MB_DEFBUTTON2, this) != vcl::IDYES)
        return;
    }
    // Kept for the message below, which names the copy that could not be removed.
    const std::string previous = _szTempFile;
    if (iWriteTempFile() != 0) {
      vcl::iMessageBox(qv::format(QV_LANG("Die temporäre Datei '%s'\nkann nicht gelöscht oder überschrieben werden.\n"
                                          "Bitte beenden Sie die Anwendung, mit der die Datei geöffnet ist.",
                                          "The temporary file '%s'\ncan not be deleted or overwritten.\n"
                                          "Please exit the application with which the file is open."),
                                  previous.c_str()),
                       TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK, this);
      return;
    }
    // The copy stays on disk even when no program is found; the next viewing or the destructor
    // removes it.
    if (!vcl::bOpenDocument(_szTempFile))
      vcl::iMessageBox(TLanguage::TLanguageString("Mit diesem Dateityp ist keine\nApplikation verknüpft.",
                                                  "No application is associated\nwith this file type."),
                       TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK, this);
  });
}

#include "moc_TDataItemBinaryForm.cpp"

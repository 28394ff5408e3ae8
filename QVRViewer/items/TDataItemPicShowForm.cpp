#include "TDataItemPicShowForm.h"

#include <QMenu>
#include <QToolButton>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "QVMemIniFile.h"
#include "TLanguage.h"
#include "TPlane.h"
#include "VclErrorBox.h"
#include "qvexception.h"
#include "qvutils_filework.h"
#include "qvutils_files.h"
#include "qvutils_imgproc.h"
#include "qvutils_ini.h"

namespace {
const char* const kPicShowSource = "TDataItemPicShowForm.cpp";
const char* const kTypeNames[6] = {"Rastr::TGreyPicture8",     "Rastr::TGreyPicture16", "Rastr::TFloatPicture",
                                   "Rastr::TRGBPicture",       "Rastr::TRGBFloatPicture", "Rastr::TPlaneI"};

std::unique_ptr<Rastr::TPlaneBasic> planeOfType(uint32_t type) {
  switch (type) {
    case 0: return std::make_unique<Rastr::TGreyPicture8>();
    case 1: return std::make_unique<Rastr::TGreyPicture16>();
    case 2: return std::make_unique<Rastr::TFloatPicture>();
    case 3: return std::make_unique<Rastr::TRGBPicture>();
    case 4: return std::make_unique<Rastr::TRGBFloatPicture>();
    case 5: return std::make_unique<Rastr::TPlaneI>();
    default:
      throw qv::error(0x5100000, kPicShowSource, __LINE__,
                      QV_LANG("Nicht unterstützter Bildtyp", "Unsupported image type"));
  }
}

bool isTix(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".tix";
}

// Planes of every pixel type read and write their files through their own class.
template <class F>
void withPlane(Rastr::TPlaneBasic* p, F&& f) {
  if (auto* q = dynamic_cast<Rastr::TPlane<unsigned char>*>(p)) return f(*q);
  if (auto* q = dynamic_cast<Rastr::TPlane<unsigned short>*>(p)) return f(*q);
  if (auto* q = dynamic_cast<Rastr::TPlane<float>*>(p)) return f(*q);
  if (auto* q = dynamic_cast<Rastr::TPlane<Rastr::TRGBPixel>*>(p)) return f(*q);
  if (auto* q = dynamic_cast<Rastr::TPlane<Rastr::TRGBFloatPixel>*>(p)) return f(*q);
  if (auto* q = dynamic_cast<Rastr::TPlane<int>*>(p)) return f(*q);
  throw qv::error(0x5100000, kPicShowSource, __LINE__,
                  QV_LANG("Nicht unterstützter Bildtyp", "Unsupported image type"));
}

// A camera image (".tix", float TIFF) into a float plane, and back.
void readTix(Rastr::TFloatPicture& plane, const std::string& path) {
  QVIMAGEHANDLE h = nullptr;
  ulImage_CreateHandle(2, &h);
  struct Release {
    QVIMAGEHANDLE& h;
    ~Release() { ulImage_DeleteHandle(&h); }
  } release{h};
  if (ulImage_ReadTiffFile(h, path.c_str(), 1) != 0)
    throw qv::error(0x3200000, kPicShowSource, __LINE__,
                    QV_LANG("Die Datei '%s' kann nicht gelesen werden", "Cannot read file '%s'"), path.c_str());
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  ulImage_GetSize(h, &lines, &columns, &firstLine, &firstColumn);
  void** rows = nullptr;
  ulImage_GetLinePtrs(h, &rows);
  plane.alloc(lines, columns, firstLine, firstColumn, columns);
  for (int l = 0; l < lines; ++l)
    std::memcpy(plane[firstLine + l] + firstColumn, rows[l], sizeof(float) * size_t(columns));
  plane.setTimeStamp();
}

void writeTix(const Rastr::TFloatPicture& plane, const std::string& path) {
  QVIMAGEHANDLE h = nullptr;
  ulImage_CreateHandle(2, &h);
  struct Release {
    QVIMAGEHANDLE& h;
    ~Release() { ulImage_DeleteHandle(&h); }
  } release{h};
  const int lines = plane.getLines(), columns = plane.getColumns();
  if (ulImage_Alloc1(h, lines, columns, plane.getFirstLine(), plane.getFirstColumn()) != 0)
    throw qv::error(0x3600000, kPicShowSource, __LINE__,
                    QV_LANG("Fehler beim Schreiben der temporären Datei", "Error writing temporary file"));
  void** rows = nullptr;
  ulImage_GetLinePtrs(h, &rows);
  for (int l = 0; l < lines; ++l)
    std::memcpy(rows[l], plane[plane.getFirstLine() + l] + plane.getFirstColumn(), sizeof(float) * size_t(columns));
  if (ulImage_WriteTiffFile(h, path.c_str(), 1) != 0)
    throw qv::error(0x3600000, kPicShowSource, __LINE__,
                    QV_LANG("Fehler beim Schreiben der temporären Datei", "Error writing temporary file"));
}
}  // namespace

TDataItemPicShowForm::TDataItemPicShowForm(QWidget* owner, bool readOnly) : TDataItemControl(owner, readOnly) {
  setObjectName("DataItemPicShowForm");
  resize(362, 223);
  vSetFileTypes(qvr::imagePlaneFileTypes());
  vSetFilterTitle(TLanguage::TLanguageString(std::string("Quorvan Bilddateien"), std::string("Quorvan image files")));
  OpenDialog1.Filter = sGetFilterList();
  OpenDialog1.Options = vcl::ofHideReadOnly | vcl::ofFileMustExist;
}

TDataItemPicShowForm::~TDataItemPicShowForm() {
  delete _pPicShow;
  _pPicShow = nullptr;
  _pPlane.reset();
}

void TDataItemPicShowForm::vInit() {
  auto plane = std::make_unique<Rastr::TRGBPicture>();
  vSetPlane(std::move(plane));
  _rPlaneTimeStamp = _pPlane->ulGetTimeStamp();
}

void TDataItemPicShowForm::resizeEvent(QResizeEvent* e) {
  TDataItemControl::resizeEvent(e);
  if (_pPicShow) _pPicShow->setGeometry(0, 0, width(), height());
}

bool TDataItemPicShowForm::bSetReadOnly(bool value) {
  if (_pPicShow) {
    _pPicShow->vSetBildMenuVisible(false, !value, true, true, false, false, false, false, false);
    if (QAction* load = _pPicShow->pGetMenuAction(0, 1)) load->setVisible(!value);
  }
  return TDataItemControl::bSetReadOnly(value);
}

void TDataItemPicShowForm::vSetPlane(std::unique_ptr<Rastr::TPlaneBasic> plane) {
  const uint32_t type = plane->eGetPicturePT();
  if (type > 5)
    throw qv::error(0x5100000, kPicShowSource, __LINE__,
                    QV_LANG("Nicht unterstützter Bildtyp", "Unsupported image type"));
  auto* show = new TPicShow(this, plane.get());
  delete _pPicShow;
  _pPicShow = show;
  vSetupPicShow(plane.get(), IniData);
  // The second entry of the picture view's file menu loads into this item.
  if (QAction* load = _pPicShow->pGetMenuAction(0, 1)) {
    load->disconnect();
    connect(load, &QAction::triggered, this, &TDataItemPicShowForm::vLoadFileClick);
  }
  _pPicShow->show();
  _pPlane = std::move(plane);
}

void TDataItemPicShowForm::vSetupPicShow(Rastr::TPlaneBasic* plane, QVIniFile& ini) {
  _pPicShow->setEnabled(true);
  _pPicShow->setGeometry(0, 0, width(), height());
  _pPicShow->vSetPlane(plane);
  _pPicShow->vSetMenuVisible(true, true, false, true, true);
  _pPicShow->vSetGadgetVisible(true, true, true, true, false);
  _pPicShow->vSetBildMenuVisible(false, !bIsReadOnly(), true, true, false, false, false, false, true);
  _pPicShow->vSetAnsichtMenuVisible(true, true, true, false, true, true, false, false);
  _pPicShow->vSetRegionsVisible(false);
  _pPicShow->vSetStatusLineVisible(true);
  _pPicShow->vSetPicCanResize(false);
  if (QAction* load = _pPicShow->pGetMenuAction(0, 1)) load->setVisible(!bIsReadOnly());
  const uint32_t type = plane->eGetPicturePT();
  ini.vWriteBool("PicShow/Visible", "Palette", type != 3 && type != 4);
  _pPicShow->vReadIni(ini, "PicShow");
  vWriteSettings(ini);
}

void TDataItemPicShowForm::vWriteDefaultSettings(Rastr::TPlaneBasic* plane, QVIniFile& ini) {
  if (plane->eGetPicturePT() > 5)
    throw qv::error(0x5100000, kPicShowSource, __LINE__,
                    QV_LANG("Nicht unterstützter Bildtyp", "Unsupported image type"));
  TPicShow fresh(nullptr, plane);
  if (plane->eGetPicturePT() == 2) fresh.setPalette(3);
  if (auto* mem = dynamic_cast<QVMemIniFile*>(&ini)) mem->vClear();
  fresh.vWriteIni(ini, "PicShow");
}

void TDataItemPicShowForm::vWriteSettings(QVIniFile& ini) const {
  if (auto* mem = dynamic_cast<QVMemIniFile*>(&ini)) mem->vClear();
  if (!_pPicShow) return;
  _pPicShow->vWriteIni(ini, "PicShow");
  ini.vDeleteSection("PicShow/Window");
  ini.vDeleteEntry("PicShow/PicForm", "Width");
  ini.vDeleteEntry("PicShow/PicForm", "Height");
}

void TDataItemPicShowForm::vLoadPlaneFile(const std::string& path, const std::string& shownAs) {
  try {
    _vLoadPlaneFile(path, shownAs.empty() ? path : shownAs);
  } catch (const qv::Error& e) {
    if (shownAs.empty()) throw;
    // The user knows the item, not the view's temporary copy of it.
    std::string text = e.text();
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + shownAs.size()))
      text.replace(at, path.size(), shownAs);
    const qv::Error caught = e;
    (void)qv::error(caught.code(), kPicShowSource, __LINE__, "%s",
                    qv::format(TLanguage::TLanguageString("Das Element '%s' kann nicht als Bildebene gelesen werden: %s",
                                                          "The item '%s' cannot be read as an image plane: %s"),
                               shownAs.c_str(), text.c_str())
                        .c_str());
    // Where the reading failed stays in the details.
    for (const qv::TraceLine& t : caught.traceLines()) (void)qv::trace(t.source.c_str(), t.line, t.text.c_str());
    throw qv::trace(kPicShowSource, __LINE__, "TDataItemPicShowForm::vLoadPlaneFile()");
  }
}

void TDataItemPicShowForm::_vLoadPlaneFile(const std::string& path, const std::string& shownAs) {
  _bLoaded = false;
  uint32_t readable = 0, type = 0;
  if (isTix(path)) {
    readable = 1;
    type = 2;
  } else {
    std::u16string wide;
    for (unsigned char c : path) wide.push_back(char16_t(c));
    // A name that leads to no regular file is refused at once (readable stays 0).
    if (ulImage_GetFileInfoW(wide.c_str(), &readable, &type) != 0) vError_Delete();
  }
  if (!readable) {
    const bool item = shownAs != path;
    const std::string text =
        qv::format(item ? TLanguage::TLanguageString("Das Element '%s' kann nicht als Bildebene gelesen werden.",
                                                     "The item '%s' cannot be read as an image plane.")
                        : TLanguage::TLanguageString("Die Datei '%s' kann nicht geöffnet werden.", "Cannot open file '%s'."),
                   shownAs.c_str());
    vcl::iMessageBox(text, TLanguage::TLanguageString("Fehler", "Error"), vcl::MB_OK, this);
    return;
  }
  if (type > 5)
    throw qv::error(0x5100000, kPicShowSource, __LINE__,
                    QV_LANG("Nicht unterstützter Bildtyp", "Unsupported image type"));
  const char* current = _pPicShow ? _pPicShow->cpGetPictypName() : "";
  uint32_t currentType = 0;
  for (uint32_t i = 0; i < 6; ++i)
    if (qstricmp(current, kTypeNames[i]) == 0) currentType = i;
  auto read = [&](Rastr::TPlaneBasic* plane) {
    if (isTix(path))
      readTix(dynamic_cast<Rastr::TFloatPicture&>(*plane), path);
    else
      withPlane(plane, [&](auto& p) { p.readFile(path.c_str(), true); });
  };
  if (_pPlane && currentType == type && _pPlane->eGetPicturePT() == type) {
    read(_pPlane.get());
    if (!IniData.bSectionExists("PicShow/PicForm")) vWriteDefaultSettings(_pPlane.get(), IniData);
    vSetupPicShow(_pPlane.get(), IniData);
  } else {
    std::unique_ptr<Rastr::TPlaneBasic> plane = planeOfType(type);
    read(plane.get());
    if (!IniData.bSectionExists("PicShow/PicForm")) vWriteDefaultSettings(plane.get(), IniData);
    vSetPlane(std::move(plane));
  }
  _rPlaneTimeStamp = _pPlane->ulGetTimeStamp();
  _bPlaneFromItem = true;
  _bLoaded = true;
}

void TDataItemPicShowForm::vSetData(const char* name, const char* ext, const void* data, uint32_t size,
                                    const void* settings, uint32_t settingsSize) {
  TDataItemControl::vSetData(name, ext, data, size, settings, settingsSize);
  _bValid = false;
  _bPlaneFromItem = false;
  _bRewrite = false;
  _szTempFile.vNew(sExtension, true);
  if (!data || size == 0) {
    _szTempFile.vDelete();
    _bValid = true;
    return;
  }
  _szTempFile.vWrite(data, size);
  // The bytes are this item's from here on, whether or not a plane can be read from them.
  _bValid = true;
  // Messages name the item, not the temporary file it is read from.
  vLoadPlaneFile(_szTempFile.sPath(), sName + sExtension);
}

bool TDataItemPicShowForm::bPlaneChanged() const {
  return _bPlaneFromItem && _pPlane && (_bRewrite || _pPlane->ulGetTimeStamp() != _rPlaneTimeStamp);
}

void TDataItemPicShowForm::vUpdateTempFile() {
  if (!bPlaneChanged()) return;
  _szTempFile.vNew(sExtension, false);
  const std::string& path = _szTempFile.sPath();
  if (isTix(path))
    writeTix(dynamic_cast<const Rastr::TFloatPicture&>(*_pPlane), path);
  else
    withPlane(_pPlane.get(), [&](auto& p) { p.writeFile(path.c_str(), true); });
}

void TDataItemPicShowForm::vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  if (!_bValid) throw qv::error(0x3200000, kPicShowSource, __LINE__, "%s", "");
  if (sizeOut) *sizeOut = 0;
  if (!_pPlane) return;
  vUpdateTempFile();
  vCopyOut(_szTempFile.bEmpty() ? std::string() : _szTempFile.sRead(), buffer, bufferSize, sizeOut);
}

void TDataItemPicShowForm::vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  if (_pPicShow) vWriteSettings(IniData);
  TDataItemControl::vGetIni(buffer, bufferSize, sizeOut);
}

bool TDataItemPicShowForm::bIsModified() const {
  auto* self = const_cast<TDataItemPicShowForm*>(this);
  try {
    if (TDataItemControl::bIsModified()) return true;
    // Only the plane counts: zoom, palette and scaling are how the user looks at the item,
    // not an edit of it. They travel with the item whenever it is stored (vGetIni).
    if (bPlaneChanged()) self->vSetModified(true);
    return TDataItemControl::bIsModified();
  } catch (...) {
    throw qv::error(0x100000, kPicShowSource, __LINE__, "%s", "");
  }
}

void TDataItemPicShowForm::vLoadFileClick() {
  vcl::vRunUserAction("TDataItemPicShowForm::vLoadFileClick", [&] {
    OpenDialog1.Filter = sGetFilterList();
    if (!OpenDialog1.Execute(this)) return;
    vLoadPlaneFile(OpenDialog1.FileName);
    if (!_bLoaded) return;  // not readable: nothing changed
    vSetNameFromPath(OpenDialog1.FileName);
    // The loaded picture is the item's new content, written in the item's new format.
    _bRewrite = true;
    _bPlaneFromItem = true;
    vSetModified(true);
  });
}

#include "moc_TDataItemPicShowForm.cpp"

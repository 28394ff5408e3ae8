/*
 * Shows one container item in the view that fits it, with its remark below, and writes both back.
 * vCreateItemViews must run before an item can appear. vSetItem then copies the item's description
 * and payload into the form, vShowItem picks a view and fills it from these copies, and vSaveItem
 * collects the view's data, settings and remark for the container. Changes in a view or the remark
 * come together in vSetModified, which tells the owner.
 */
#include "TDataItemForm.h"

#include <QEvent>
#include <QVBoxLayout>
#include <vector>

#include "TDataItemStandInForm.h"
#include "TLanguage.h"
#include "ItemsCheck.h"
#include "qvexception.h"

TDataItemForm::TDataItemForm(QWidget* owner, bool readOnly, int8_t accessLevel)
    : QWidget(owner), _bReadOnly(readOnly), _iAccessLevel(accessLevel) {
  setObjectName("DataItemForm");
  resize(460, 428);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setHandleWidth(3);
  Panel1 = new QWidget(splitter);
  auto* p1 = new QVBoxLayout(Panel1);
  p1->setContentsMargins(2, 2, 2, 2);
  Panel2 = new QWidget(splitter);
  auto* p2 = new QVBoxLayout(Panel2);
  p2->setContentsMargins(2, 2, 2, 2);
  Label1 = new QLabel(Panel2);
  Label1->setFixedHeight(17);
  Memo1 = new QPlainTextEdit(Panel2);
  p2->addWidget(Label1);
  p2->addWidget(Memo1, 1);
  splitter->addWidget(Panel1);
  splitter->addWidget(Panel2);
  splitter->setStretchFactor(0, 1);
  // 323 + 105 add up to the initial height of 428. Only Panel1 has a stretch factor, so it takes
  // the height gained when the form grows.
  splitter->setSizes({323, 105});
  layout->addWidget(splitter);
  connect(Memo1, &QPlainTextEdit::textChanged, this, &TDataItemForm::Memo1Change);
  Memo1->installEventFilter(this);
  // FormCreate
  Memo1->setReadOnly(_bReadOnly);
  Label1->setText(TLanguage::TLanguageString("Kommentar", "Remark"));
  Panel2->setVisible(false);
}

TDataItemForm::~TDataItemForm() {
  // No notification may reach the owner during destruction. The description handle is no Qt child,
  // so vClearItem has to release it.
  _onChange = nullptr;
  vClearItem();
}

bool TDataItemForm::eventFilter(QObject* watched, QEvent* event) {
  // QPlainTextEdit has no signal for losing focus, hence the filter. The event is passed on so
  // that the memo still handles it.
  if (watched == Memo1 && event->type() == QEvent::FocusOut) Memo1Exit();
  return QWidget::eventFilter(watched, event);
}

void TDataItemForm::vCreateItemViews() {
  // The type doubles as the index into _views, so the values from itText to itBinary must stay
  // contiguous and fit that array.
  for (int type = qvr::itText; type <= qvr::itBinary; ++type) {
    TDataItemControl* v = pMakeItemView(type, Panel1, _bReadOnly, _iAccessLevel);
    v->vInit();
    // Connected after vInit, so changes a view makes to itself while starting up are not reported.
    v->vSetChangeCallback([this](void*) { vSetModified(true); });
    v->vSetFailureCallback([this](const qv::Error& e) {
      if (_onFailure) _onFailure(e);
    });
    v->setVisible(false);
    Panel1->layout()->addWidget(v);
    _views[size_t(type)] = v;
  }
}

void TDataItemForm::vSetModified(bool value) {
  if (value == _bModified) return;
  _bModified = value;
  if (!value) {
    _bRemarkChanged = false;
    if (_pCurrentView) {
      // Cleared without notification.
      auto cb = std::function<void(void*)>([this](void*) { vSetModified(true); });
      _pCurrentView->vSetChangeCallback(nullptr);
      _pCurrentView->vSetModified(false);
      _pCurrentView->vSetChangeCallback(cb);
    }
  } else if (_onChange && !_bInNotification) {
    // The owner may call back into the form from _onChange. A change arriving meanwhile sets
    // _bModified but does not start a second, nested notification.
    _bInNotification = true;
    try {
      _onChange();
    } catch (...) {
      // Without this reset an exception from the owner would silence every later notification.
      _bInNotification = false;
      throw;
    }
    _bInNotification = false;
  }
}

bool TDataItemForm::bIsModified() const {
  return _bModified || _bRemarkChanged || (_pCurrentView && _pCurrentView->bIsModified());
}

void TDataItemForm::vBind() {
  // The function table is fetched on first use and once only. A failed attempt leaves _bBound
  // false, so the next call tries again.
  if (_bBound) return;
  if (ulQVRAYFILE_Init(&_table, kQVRayFileInterfaceVersion))
    throw qv::error(0x600000, __FILE__, __LINE__, "%s",
                    TLanguage::TLanguageString("Falsche DLL - Version ('QVRayFileDLL.dll')",
                                               "Wrong version of Dll 'QVRayFileDLL.dll'"));
  _bBound = true;
}

void TDataItemForm::vClearItem() {
  _payload.clear();
  _bHasPayload = false;
  _sName.clear();
  _sExtension.clear();
  // If a check in vSetItem throws later on, the previous view may still be current. With _bLoaded
  // false vSaveItem does not write that view's content to the new item.
  _bLoaded = false;
  if (_hDescription) ulIniFile_DeleteHandle(&_hDescription);
  _hDescription = nullptr;
}

void TDataItemForm::vSetItem(QVRHANDLE container, uint32_t id) {
  vSetModified(false);
  vBind();
  vClearItem();
  if (container) {
    uint8_t folder = 0;
    QVR_CHECK(_table.ulCtrIsFolder(container, id, &folder));
    const char* text = nullptr;
    uint32_t textSize = 0;
    QVR_CHECK(_table.ulCtrGetDescription(container, id, &text, &textSize));
    QVR_CHECK(ulIniFile_CreateHandle(2, 0, &_hDescription));
    const std::string description = text && textSize ? std::string(text, textSize) : std::string();
    QVR_CHECK(ulIniFile_ReadFileFromStringA(_hDescription, description.c_str()));
    // Of 256 zeroed bytes 255 are offered, which leaves a terminating zero at the end.
    char name[256] = {}, ext[256] = {};
    const void* data = nullptr;
    uint32_t size = 0;
    if (folder)
      QVR_CHECK(_table.ulCtrGetItem(container, id, name, 255, ext, 255, nullptr, nullptr));
    else
      QVR_CHECK(_table.ulCtrGetItem(container, id, name, 255, ext, 255, &data, &size));
    _sName = name;
    _sExtension = ext;
    if (!folder && data && size) {
      // Copied, so that vShowItem can fill a view again without going back to the container.
      _payload.assign(static_cast<const char*>(data), size);
      _bHasPayload = true;
    }
  }
  vShowItem();
}

void TDataItemForm::vShowItem() {
  _pCurrentView = nullptr;
  _bLoaded = false;
  vReadRemark();
  for (auto* v : _views)
    if (v) v->setVisible(false);
  int32_t type = -1;
  if (_hDescription) QVR_CHECK(ulIniFile_ReadLongA(_hDescription, "DataItemFileType", "Type", -1, &type));
  int view = -1;
  // A type stored in the description wins over the extension. Type itFolder gets no view; with no
  // stored type, type stays -1 and the extension decides.
  if (type >= qvr::itText && type <= qvr::itBinary)
    view = type;
  else if (type != qvr::itFolder)
    view = _rules.iGetViewOfExtension(_sExtension);
  if (_hDescription == nullptr && _sName.empty()) view = -1;  // nothing held
  Panel2->setVisible(view >= 0);
  if (view < 0 || !_views[size_t(view)]) return;
  TDataItemControl* v = _views[size_t(view)];
  std::vector<char> settings;
  if (_hDescription && ulIniFile_EntryExistsA(_hDescription, "IniData", "Data")) {
    uint32_t n = 0;
    // The first call asks for the size, the second fills the buffer. An entry of 0 bytes needs no
    // second call and reaches the view as null settings.
    QVR_CHECK(ulIniFile_ReadBinaryDataA(_hDescription, "IniData", "Data", nullptr, 0, &n));
    settings.resize(n);
    if (n) QVR_CHECK(ulIniFile_ReadBinaryDataA(_hDescription, "IniData", "Data", settings.data(), n, nullptr));
  }
  v->vSetData(_sName.c_str(), _sExtension.c_str(), _bHasPayload ? _payload.data() : nullptr,
              uint32_t(_payload.size()), settings.empty() ? nullptr : settings.data(), uint32_t(settings.size()));
  // Set only after vSetData returned. A view that throws on its item stays hidden and does not
  // become current, so vSaveItem takes no data from it.
  _pCurrentView = v;
  _bLoaded = true;
  v->setVisible(true);
}

void TDataItemForm::vReadRemark() {
  // clear and setPlainText both emit textChanged; the flag keeps Memo1Change from taking them for
  // typing by the user.
  _bLoadingRemark = true;
  Memo1->clear();
  if (_hDescription && ulIniFile_EntryExistsA(_hDescription, "Remark", "Text")) {
    uint32_t n = 0;
    if (ulIniFile_ReadBinaryDataA(_hDescription, "Remark", "Text", nullptr, 0, &n) == 0 && n) {
      std::string s(n, '\0');
      // Return codes are tested here instead of raised: an unreadable remark leaves the memo empty
      // and the item can still be shown. The text ends at its first zero byte.
      if (ulIniFile_ReadBinaryDataA(_hDescription, "Remark", "Text", s.data(), n, nullptr) == 0)
        Memo1->setPlainText(QString::fromUtf8(s.c_str()));
    }
    vError_Delete();
  }
  _bLoadingRemark = false;
}

void TDataItemForm::vWriteRemark() {
  if (!_hDescription) return;
  const std::string text = Memo1->toPlainText().toUtf8().toStdString();
  QVR_CHECK(ulIniFile_WriteBinaryDataA(_hDescription, "Remark", "Text", text.data(), uint32_t(text.size())));
}

void TDataItemForm::vSaveItem(QVRHANDLE container, uint32_t id, bool force) {
  // force replaces only the need for a change; a null container or a read-only form still ends the
  // call.
  if (!(bIsModified() || force) || !container || _bReadOnly) return;
  // An element that is not held or whose view refused it is never written back.
  if (!_bLoaded && !_hDescription) return;
  vBind();
  // The remark goes into the held description, not yet into the container; ulCtrSetDescription
  // below carries it there.
  vWriteRemark();
  uint8_t folder = 0;
  QVR_CHECK(_table.ulCtrIsFolder(container, id, &folder));
  // With no view loaded, as for a folder, the payload in the container is left alone and only the
  // description is written.
  if (_pCurrentView && _bLoaded) {
    uint32_t size = 0;
    _pCurrentView->vGetData(nullptr, 0, &size);
    std::vector<char> data(size);
    if (size) _pCurrentView->vGetData(data.data(), size, nullptr);
    QVR_CHECK(_table.ulCtrSetItem(container, id, _pCurrentView->rName().c_str(),
                                  _pCurrentView->rExtension().c_str(), data.data(), size));
    if (!folder) {
      uint32_t n = 0;
      _pCurrentView->vGetIni(nullptr, 0, &n);
      std::vector<char> ini(n);
      if (n) _pCurrentView->vGetIni(ini.data(), n, nullptr);
      QVR_CHECK(ulIniFile_WriteBinaryDataA(_hDescription, "IniData", "Data", ini.data(), n));
    }
  }
  // Has to follow the remark and the settings, since both are stored in the description that is
  // turned into text here.
  if (_hDescription) {
    uint32_t n = 0;
    QVR_CHECK(ulIniFile_WriteToStringA(_hDescription, nullptr, 0, &n));
    // The extra zero byte ends the text whether or not n counts a terminator: for "abc", n may be
    // 3 or 4, and len is 3 either way.
    std::vector<char> text(n + 1, '\0');
    QVR_CHECK(ulIniFile_WriteToStringA(_hDescription, text.data(), n + 1, nullptr));
    const uint32_t len = uint32_t(std::char_traits<char>::length(text.data()));
    QVR_CHECK(_table.ulCtrSetDescription(container, id, text.data(), len));
  }
  // A failed step throws before this line, so the item still counts as changed and can be saved
  // again.
  vSetModified(false);
}

// Falls back to the binary view's combined filter when no item is shown, and to the same entry in
// _rules when the views have not been created.
std::string TDataItemForm::sGetSaveFilter(const std::string& ext) const {
  if (_pCurrentView) return _pCurrentView->sGetFilter(ext);
  return _views[qvr::itBinary] ? _views[qvr::itBinary]->sGetCombinedFilter() : _rules.rView(qvr::itBinary).sGetCombinedFilter();
}

bool TDataItemForm::bSetReadOnly(bool value) {
  const bool previous = _bReadOnly;
  _bReadOnly = value;
  for (auto* v : _views)
    if (v) v->bSetReadOnly(value);
  Memo1->setReadOnly(value);
  vShowItem();
  return previous;
}

void TDataItemForm::Memo1Change() {
  // Typing sets only this flag, which bIsModified already counts, so a save before the memo loses
  // focus includes the remark. The owner is told in Memo1Exit, not at each keystroke.
  if (!_bLoadingRemark) _bRemarkChanged = true;
}

void TDataItemForm::Memo1Exit() {
  if (_bRemarkChanged) vSetModified(true);
}

#include "moc_TDataItemForm.cpp"

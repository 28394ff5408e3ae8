#include "TDataItemSpectrumForm.h"

#include <QVBoxLayout>
#include <cstring>
#include <fstream>
#include <iterator>

#include "QVMemIniFile.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_filework.h"

namespace {
const char* const kSpectrumSource = "TDataItemSpectrumForm.cpp";
constexpr uint32_t kVisibleMask = 34;  // save-as button and chromaticity page

using langtext::L;
}  // namespace

TDataItemSpectrumForm::TDataItemSpectrumForm(QWidget* owner, uint8_t accessLevel, bool readOnly)
    : TDataItemControl(owner, readOnly), _ucAccessLevel(accessLevel) {
  setObjectName("DataItemSpectrumForm");
  resize(354, 196);
  vSetFileTypes(qvr::spectrumFileTypes());
  vSetFilterTitle(L("Spektrumdateien", "Spectrum files"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

TDataItemSpectrumForm::~TDataItemSpectrumForm() {
  delete _pSpectralForm;
  _pSpectralForm = nullptr;
  _binding.vClose();
}

void TDataItemSpectrumForm::vInit() {
  try {
    _binding.vOpen();
    _pSpectralForm = new TSMMeasureResultForm(this);
    vBind();
    layout()->addWidget(_pSpectralForm);
    _pSpectralForm->show();
    bSetReadOnly(bIsReadOnly());
  } catch (const qv::Error& e) {
    // The view stays usable for the item's bytes and tells why it shows no spectra.
    _sLibraryError = e.what();
    qv::deleteError();
    delete _pSpectralForm;
    _pSpectralForm = nullptr;
    _pError = new QLabel(QString::fromStdString(_sLibraryError), this);
    _pError->setWordWrap(true);
    _pError->setAlignment(Qt::AlignCenter);
    layout()->addWidget(_pError);
  }
}

void TDataItemSpectrumForm::vBind() {
  _pSpectralForm->vInit(_binding.pHandle(), _binding.rFunc(), kVisibleMask, _ucAccessLevel != 0);
}

void TDataItemSpectrumForm::resizeEvent(QResizeEvent* e) { TDataItemControl::resizeEvent(e); }

bool TDataItemSpectrumForm::bSetReadOnly(bool value) {
  if (_pSpectralForm) _pSpectralForm->bSetReadOnly(value);
  return TDataItemControl::bSetReadOnly(value);
}

// The library writes LID files only into an existing file (empty is enough).
void TDataItemSpectrumForm::vNewTempFile() { _szTempFile.vNew(sExtension, sExtension == ".qvl"); }

void TDataItemSpectrumForm::vWriteSettings(QVIniFile& ini) const {
  if (auto* mem = dynamic_cast<QVMemIniFile*>(&ini)) mem->vClear();
  if (_pSpectralForm) _pSpectralForm->vWriteIni(&ini, "SpecShow", nullptr);
}

void TDataItemSpectrumForm::vSetData(const char* name, const char* ext, const void* data, uint32_t size,
                                     const void* settings, uint32_t settingsSize) {
  TDataItemControl::vSetData(name, ext, data, size, settings, settingsSize);
  _sBytes.assign(data && size ? static_cast<const char*>(data) : "", data ? size : 0);
  _sSettings.assign(settings && settingsSize ? static_cast<const char*>(settings) : "", settings ? settingsSize : 0);
  if (!_pSpectralForm) return;  // no library: the bytes pass through
  _bValid = false;
  _vShowUnreadable(false);
  vNewTempFile();
  if (!data || size == 0) {
    _szTempFile.vDelete();
    vBind();
  } else {
    _szTempFile.vWrite(data, size);
    // From here on the temporary file holds this item's bytes.
    _bValid = true;
    std::string path = _szTempFile.sPath();
    if (!_pSpectralForm->bLoadFile(path, true)) {
      // The library still holds the spectra of the item before: this item passes through
      // as it came and is never written anew from them.
      _vShowUnreadable(true);
      _pSpectralForm->vSetChange(false);
      vSetModified(false);
      return;
    }
    _pSpectralForm->vSetSaveFileName(sName.c_str());
    _pSpectralForm->vSetDefaultSettings();
    _pSpectralForm->vReadIni(&IniData, "SpecShow", nullptr);
    // The settings as the view shows them, so that only real changes count as edits.
    vWriteSettings(IniData);
  }
  _bValid = true;
  _pSpectralForm->vSetChange(false);
  vSetModified(false);
}

void TDataItemSpectrumForm::_vShowUnreadable(bool unreadable) {
  _bUnreadable = unreadable;
  if (unreadable && !_pUnreadable) {
    _pUnreadable = new QLabel(this);
    _pUnreadable->setObjectName("lbUnreadable");
    _pUnreadable->setWordWrap(true);
    _pUnreadable->setAlignment(Qt::AlignCenter);
    layout()->addWidget(_pUnreadable);
  }
  if (_pUnreadable) {
    _pUnreadable->setText(QString::fromStdString(
        qv::format(L("Die Spektren von '%s%s' können nicht gelesen werden; das Element bleibt, wie es ist.",
                     "The spectra of '%s%s' cannot be read; the item stays as it is."),
                   sName.c_str(), sExtension.c_str())));
    _pUnreadable->setVisible(unreadable);
  }
  if (_pSpectralForm) _pSpectralForm->setVisible(!unreadable);
}

void TDataItemSpectrumForm::vUpdateTempFile() {
  // Only changed spectra are written anew: a display setting (an observer, a colour) goes
  // into the item's settings and leaves the measured bytes as they are.
  if (!_pSpectralForm->bIsChanged()) return;
  vNewTempFile();
  // A LID file keeps what is not spectral: the library puts the spectra into the item's own
  // text once its spectral sections are gone.
  if (sExtension == ".qvl") {
    QVMemIniFile lid;
    lid.vReadFromFileText(_sBytes, sName + sExtension);
    lid.vDeleteSection("Spectral");
    lid.vDeleteSubsections("Spectral/");
    const std::string text = lid.sGetWritableFileText();
    _szTempFile.vWrite(text.data(), text.size());
  }
  _pSpectralForm->bSaveFile(_szTempFile.sPath());
  _pSpectralForm->vSetChange(false);
  // The spectral view's own save dialog goes on proposing the item's name.
  _pSpectralForm->vSetSaveFileName(sName.c_str());
}

void TDataItemSpectrumForm::vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  if (!_bValid) throw qv::error(0x3200000, kSpectrumSource, __LINE__, "%s", "");
  if (!_pSpectralForm || _bUnreadable) return vCopyOut(_sBytes, buffer, bufferSize, sizeOut);
  std::string bytes;
  if (_binding.pHandle() && !_szTempFile.bEmpty()) {
    vUpdateTempFile();
    bytes = _szTempFile.sRead();
  }
  vCopyOut(bytes, buffer, bufferSize, sizeOut);
}

void TDataItemSpectrumForm::vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  if (!_pSpectralForm || _bUnreadable) return vCopyOut(_sSettings, buffer, bufferSize, sizeOut);
  vWriteSettings(IniData);
  TDataItemControl::vGetIni(buffer, bufferSize, sizeOut);
}

bool TDataItemSpectrumForm::bIsModified() const {
  auto* self = const_cast<TDataItemSpectrumForm*>(this);
  try {
    if (TDataItemControl::bIsModified()) return true;
    if (!_pSpectralForm || _bUnreadable) return false;
    if (_pSpectralForm->bIsChanged()) {
      self->vSetModified(true);
    } else {
      QVMemIniFile fresh;
      vWriteSettings(fresh);
      if (fresh.sGetFileText() != IniData.sGetFileText()) {
        self->vSetModified(true);
        vWriteSettings(self->IniData);
      }
    }
    return TDataItemControl::bIsModified();
  } catch (...) {
    throw qv::error(0x100000, kSpectrumSource, __LINE__, "%s", "");
  }
}

#include "moc_TDataItemSpectrumForm.cpp"

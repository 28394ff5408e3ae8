// View of spectrum items (".zez", ".qvl", ".qvs", ".spectrum", ".txt", ".isd"): the item's
// bytes go to a private temporary file that the spectrometer-file library reads; the
// spectral result view shows them. Its display settings travel with the item in
// [SpecShow]. Unchanged items come back from the temporary file byte for byte; changed
// spectra are written anew by the library in the item's format, while a changed display
// setting changes only the settings. An item the library cannot read comes back as it
// came, bytes and settings.
#pragma once

#include <QLabel>
#include <memory>
#include <string>

#include "TDataItemControl.h"
#include "TItemTempFile.h"
#include "TSMMeasureResultForm.h"
#include "TSpecFileBinding.h"

class TDataItemSpectrumForm : public TDataItemControl {
  Q_OBJECT
 public:
  TDataItemSpectrumForm(QWidget* owner, uint8_t accessLevel, bool readOnly);
  ~TDataItemSpectrumForm() override;

  // Loads the library and docks the spectral view. A library that cannot be bound leaves
  // the view showing that error; items then pass through unchanged.
  void vInit() override;
  void vSetData(const char* name, const char* ext, const void* data, uint32_t size, const void* settings,
                uint32_t settingsSize) override;
  void vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  void vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  bool bIsModified() const override;
  bool bSetReadOnly(bool value) override;
  int iGetType() const override { return qvr::itSpectrum; }

  TSMMeasureResultForm* pGetSpectralForm() const { return _pSpectralForm; }
  const std::string& sGetTempFile() const { return _szTempFile.sPath(); }
  // The library's error when it could not be bound ("" when bound).
  const std::string& sGetLibraryError() const { return _sLibraryError; }
  // The library could not read the item shown: it passes through unchanged, and the view
  // says so in place of the spectra.
  bool bIsUnreadable() const { return _bUnreadable; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void vNewTempFile();
  void vUpdateTempFile();
  void vWriteSettings(QVIniFile& ini) const;
  void vBind();
  void _vShowUnreadable(bool unreadable);

  uint8_t _ucAccessLevel;
  TSpecFileBinding _binding;
  TSMMeasureResultForm* _pSpectralForm = nullptr;
  qvr::TItemTempFile _szTempFile;
  QLabel* _pError = nullptr;
  std::string _sLibraryError;
  // Without the library: the item's bytes and settings as they came.
  std::string _sBytes, _sSettings;
  bool _bValid = true;
  bool _bUnreadable = false;
  QLabel* _pUnreadable = nullptr;
};

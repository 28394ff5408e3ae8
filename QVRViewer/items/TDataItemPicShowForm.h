// View of image-plane items (".pf", ".tix", ".pcf", ".puc", ".pus", ".pi"): the item's
// bytes go to a private temporary file, are read into a plane and shown in the picture
// view TPicShow, whose display settings travel with the item (sections "PicShow/...").
// An unchanged plane gives back the temporary file's bytes; a changed one is written anew
// in the format of the item's extension.
#pragma once

#include <memory>
#include <string>

#include "PlaneBasic.h"
#include "TDataItemControl.h"
#include "TItemTempFile.h"
#include "TPicShow.h"
#include "VclDialogs.h"

class TDataItemPicShowForm : public TDataItemControl {
  Q_OBJECT
 public:
  TDataItemPicShowForm(QWidget* owner, bool readOnly);
  ~TDataItemPicShowForm() override;

  void vInit() override;
  void vSetData(const char* name, const char* ext, const void* data, uint32_t size, const void* settings,
                uint32_t settingsSize) override;
  void vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  void vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  bool bIsModified() const override;
  bool bSetReadOnly(bool value) override;
  int iGetType() const override { return qvr::itImagePlane; }

  // Reads a plane file into the view; shownAs is what messages call it (the item's name for
  // the view's temporary copy; empty: the path).
  void vLoadPlaneFile(const std::string& path, const std::string& shownAs = {});
  TPicShow* pGetPicShow() const { return _pPicShow; }
  Rastr::TPlaneBasic* pGetPlane() const { return _pPlane.get(); }
  const std::string& sGetTempFile() const { return _szTempFile.sPath(); }

  vcl::TOpenDialog OpenDialog1;

 public slots:
  void vLoadFileClick();

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _vLoadPlaneFile(const std::string& path, const std::string& shownAs);
  void vSetPlane(std::unique_ptr<Rastr::TPlaneBasic> plane);
  void vSetupPicShow(Rastr::TPlaneBasic* plane, QVIniFile& ini);
  void vWriteDefaultSettings(Rastr::TPlaneBasic* plane, QVIniFile& ini);
  void vWriteSettings(QVIniFile& ini) const;
  void vUpdateTempFile();
  bool bPlaneChanged() const;

  TPicShow* _pPicShow = nullptr;
  std::unique_ptr<Rastr::TPlaneBasic> _pPlane;
  uint64_t _rPlaneTimeStamp = 0;
  qvr::TItemTempFile _szTempFile;
  // The temporary file's bytes are the item's content as they came (a plane that could
  // not be read from them is not shown and never written over them).
  bool _bPlaneFromItem = false;
  bool _bRewrite = false;  // the plane came from a loaded file: written anew
  bool _bValid = true;
  bool _bLoaded = false;  // the last vLoadPlaneFile read a plane
};

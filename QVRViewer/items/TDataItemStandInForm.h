// Stand-in for the image, image-plane and spectrum views until those exist: keeps the
// item's bytes and settings unchanged and shows what the item is.
#pragma once

#include <QLabel>

#include "TDataItemControl.h"

class TDataItemStandInForm : public TDataItemControl {
  Q_OBJECT
 public:
  TDataItemStandInForm(QWidget* owner, bool readOnly, int type);
  void vSetData(const char* name, const char* ext, const void* data, uint32_t size, const void* settings,
                uint32_t settingsSize) override;
  void vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  // The settings come back byte for byte.
  void vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  int iGetType() const override { return _type; }

 private:
  int _type;
  std::string _data;
  std::string _settings;
  QLabel* _label;
};

// Makes the view of an item type 0..4; the image, image-plane and spectrum views may be
// replaced by installing another maker (null: the stand-ins).
using TItemViewMaker = TDataItemControl* (*)(int type, QWidget* owner, bool readOnly, int8_t accessLevel);
TItemViewMaker pSetItemViewMaker(TItemViewMaker maker);
TDataItemControl* pMakeItemView(int type, QWidget* owner, bool readOnly, int8_t accessLevel);

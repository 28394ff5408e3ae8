#include "TDataItemStandInForm.h"

#include <QVBoxLayout>

#include "TDataItemBinaryForm.h"
#include "TDataItemTextForm.h"
#include "TProgramInfo.h"

TDataItemStandInForm::TDataItemStandInForm(QWidget* owner, bool readOnly, int type)
    : TDataItemControl(owner, readOnly), _type(type) {
  setObjectName(QString("DataItemStandIn%1").arg(type));
  vSetFileTypes(type == qvr::itImage        ? qvr::imageFileTypes()
                : type == qvr::itImagePlane ? qvr::imagePlaneFileTypes()
                                            : qvr::spectrumFileTypes());
  auto* layout = new QVBoxLayout(this);
  _label = new QLabel(this);
  _label->setAlignment(Qt::AlignCenter);
  layout->addWidget(_label);
}

void TDataItemStandInForm::vSetData(const char* name, const char* ext, const void* data, uint32_t size,
                                    const void* settings, uint32_t settingsSize) {
  TDataItemControl::vSetData(name, ext, data, size, settings, settingsSize);
  _settings = settings && settingsSize ? std::string(static_cast<const char*>(settings), settingsSize) : std::string();
  _data = data && size ? std::string(static_cast<const char*>(data), size) : std::string();
  _label->setText(QString::fromStdString(sGetItemTypeName(_type) + ": " + sName + sExtension) +
                  QString::fromStdString(qv::screenFormat(" (%.2f kB)", double(_data.size()) / 1024.0)));
}

void TDataItemStandInForm::vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  vCopyOut(_data, buffer, bufferSize, sizeOut);
}

void TDataItemStandInForm::vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) {
  vCopyOut(_settings, buffer, bufferSize, sizeOut);
}

namespace {
TItemViewMaker gMaker = nullptr;
}

TItemViewMaker pSetItemViewMaker(TItemViewMaker maker) {
  TItemViewMaker previous = gMaker;
  gMaker = maker;
  return previous;
}

TDataItemControl* pMakeItemView(int type, QWidget* owner, bool readOnly, int8_t accessLevel) {
  if (type == qvr::itText) return new TDataItemTextForm(owner, readOnly);
  if (type == qvr::itBinary) return new TDataItemBinaryForm(owner, readOnly);
  if (gMaker)
    if (TDataItemControl* v = gMaker(type, owner, readOnly, accessLevel)) return v;
  return new TDataItemStandInForm(owner, readOnly, type);
}

#include "moc_TDataItemStandInForm.cpp"

#include "TLvkFilter.h"

#include "qvexception.h"
#include "qvutils_files.h"

TLvkFilter::TLvkFilter() {
  {
    const int32_t r = TAttributeData::afRead, rw = TAttributeData::afRead | TAttributeData::afWrite;
    _attributes.vAddAttributeString("sFormatName", "-", r);
    _attributes.vAddAttributeString("sFormatExtension", "txt", r);
    for (const char* key : {"sVersion", "sDate", "sCompany", "sDescription"})
      _attributes.vAddAttributeString(key, "-", r);
    _attributes.vAddAttributeLong("lChangeHorizStep", 0, rw);
    _attributes.vAddAttributeFloat("fHorizStep", 2.5f, rw);
    _attributes.vAddAttributeLong("lChangeVertStep", 0, rw);
    _attributes.vAddAttributeFloat("fVertStep", 2.5f, rw);
    _attributes.vAddAttributeLong("bSmoothLvk", 0, rw);
    _attributes.vAddAttributeLong("iLvkSmoothPhiCWidth", 5, rw);
    _attributes.vAddAttributeLong("iLvkSmoothThetaCWidth", 3, rw);
  }
}

TLvkFilter::~TLvkFilter() {
  if (_lid) {
    QVLIDHANDLE h = reinterpret_cast<QVLIDHANDLE>(_lid);
    ulLid_DeleteHandle(&h);
  }
}

int TLvkFilter::iStart(const char*) { return 0; }
int TLvkFilter::iShowParameterForm() { return QVLVKFILTER_NO_FORM; }

int TLvkFilter::iInitialize(void* hostContext, QVLVKHOST_FUNC* host) {
  _hostContext = hostContext;
  _host = host;
  _bInitialized = true;
  return 0;
}

int TLvkFilter::iPrepareLid(intptr_t* lid) {
  try {
    if (lid) *lid = 0;
    if (!_bInitialized || !_host) return QVLVKFILTER_NOT_INITIALIZED;
    intptr_t hostLid = 0;
    if (!_host->iLidGetHandle || _host->iLidGetHandle(_hostContext, &hostLid) != 0 || !hostLid)
      return QVLVKFILTER_CALLBACK_FAILED;
    QVLIDHANDLE own = reinterpret_cast<QVLIDHANDLE>(_lid);
    if (own) ulLid_DeleteHandle(&own);
    _lid = 0;
    if (ulLid_CreateHandle(&own) != 0) return QVLVKFILTER_LID_FAILED;
    _lid = reinterpret_cast<intptr_t>(own);
    // A host LID the LID services refuse ends the run; it is never changed.
    if (ulLid_Copy(own, reinterpret_cast<QVLIDHANDLE>(hostLid)) != 0) return QVLVKFILTER_LID_FAILED;
    int32_t smooth = 0, cWidth = 0, gWidth = 0;
    _attributes.iGetAttributeLong("bSmoothLvk", &smooth);
    if (smooth) {
      _attributes.iGetAttributeLong("iLvkSmoothPhiCWidth", &cWidth);
      _attributes.iGetAttributeLong("iLvkSmoothThetaCWidth", &gWidth);
      if (ulLid_Smooth(own, cWidth, gWidth) != 0) return QVLVKFILTER_LID_FAILED;
    }
    int32_t changeH = 0, changeV = 0;
    _attributes.iGetAttributeLong("lChangeHorizStep", &changeH);
    _attributes.iGetAttributeLong("lChangeVertStep", &changeV);
    float h = -1.0f, v = -1.0f;
    if (changeH) _attributes.iGetAttributeFloat("fHorizStep", &h);
    if (changeV) _attributes.iGetAttributeFloat("fVertStep", &v);
    if ((changeH || changeV) && ulLid_ChangeResolution(own, h, v) != 0) return QVLVKFILTER_LID_FAILED;
    if (lid) *lid = _lid;
    return 0;
  }
  QV_CATCH_TRACE("TLvkFilter::iPrepareLid")
}

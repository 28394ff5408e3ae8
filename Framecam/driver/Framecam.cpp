#include "Framecam.h"

#include <memory>
#include <string>

#include "CDX4Camera.h"
#include "CFramecamConnector.h"
#include "CSaperaGrabber.h"
#include "qvutils_camera.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

using framecam::CBasisCGC;
using framecam::CDX4Camera;
using framecam::CFramecamConnector;
using framecam::CSaperaGrabber;

namespace {

constexpr const char* kSource = "Framecam.cpp";

uint32_t trace(int line, const char* text) { return ulError_Trace1(kSource, line, text); }

// The object an instance's pointer property names, as its own class (null when absent).
template <class T>
T* object(QVDATAHANDLE* h, const char* property) {
  if (!h || !*h) return nullptr;
  void** slot = ptrData_GetProperty(*h, property);
  if (!slot || !*slot) {
    vError_Delete();
    return nullptr;
  }
  return dynamic_cast<T*>(static_cast<CBasisCGC*>(*slot));
}

struct Instance {
  CDX4Camera* camera;
  CSaperaGrabber* grabber;
  CFramecamConnector* connector;
};

Instance instance(QVDATAHANDLE* h) {
  return {object<CDX4Camera>(h, "CLASS_CAMERA_POINTER"), object<CSaperaGrabber>(h, "CLASS_GRABBER_POINTER"),
          object<CFramecamConnector>(h, "CLASS_CONNECTOR_POINTER")};
}

uint32_t missing(int line) {
  return ulError_Register2(0x7800000, kSource, line, u"No camera instance: ulCamera_Create first");
}

// Every export ends here: a foreign exception becomes an error, not a crash of the caller.
template <class F>
uint32_t guarded(int line, F&& f) {
  try {
    return f();
  } catch (...) {
    return ulError_Register2(0xE0000000, kSource, line, u"Unknown exception catched");
  }
}

// Freezes a running live acquisition around a call and starts it again afterwards.
template <class F>
uint32_t aroundLive(CFramecamConnector* connector, F&& f) {
  uint32_t live = 0;
  if (connector->ulIsLive(&live)) return trace(__LINE__, "ulIsLive");
  if (live && connector->ulFreeze()) return trace(__LINE__, "ulFreeze");
  if (uint32_t failure = f()) return failure;
  if (live && connector->ulLive()) return trace(__LINE__, "ulLive");
  return 0;
}

std::u16string widen(const char* text) {
  std::u16string wide;
  for (; text && *text; ++text) wide.push_back(char16_t(static_cast<unsigned char>(*text)));
  return wide;
}

// Reads the three objects' keys of the camera ini section; the handle is released after.
uint32_t readIni(QVDATAHANDLE* h, const Instance& in, const char* file, const char* section) {
  QVINIHANDLE ini = nullptr;
  if (qvutils::ulCamera_OpenIniFileFromName(h, &ini, file, nullptr)) return trace(__LINE__, "ulReadIniFile");
  uint32_t result = 0;
  if (in.camera->ulReadIniFile(ini, section) || in.grabber->ulReadIniFile(ini, section) ||
      in.connector->ulReadIniFile(ini, section))
    result = trace(__LINE__, "ulReadIniFile");
  ulIniFile_DeleteHandle(&ini);
  return result;
}

// Destroys the objects but keeps the pending error (destructors clear errors they meet).
uint32_t destroyKeeping(QVDATAHANDLE* h, const Instance& in, int line);

void destroy(QVDATAHANDLE* h, const Instance& in) {
  qvutils::ulCamera_UnregisterDriver(h);
  delete in.connector;
  delete in.grabber;
  delete in.camera;
  // The caller's container must not keep addresses of destroyed objects.
  for (const char* property : {"CLASS_CAMERA_POINTER", "CLASS_GRABBER_POINTER", "CLASS_CONNECTOR_POINTER"})
    if (void** slot = h && *h ? ptrData_GetProperty(*h, property) : nullptr) *slot = nullptr;
  vError_Delete();
}

uint32_t destroyKeeping(QVDATAHANDLE* h, const Instance& in, int line) {
  const uint32_t code = ulError_GetCode();
  char text[1024] = {};
  ulError_GetMessageA(text, sizeof text, nullptr);
  std::string first(text);
  first = first.substr(0, first.find('\n'));
  destroy(h, in);
  return ulError_Register2(code, kSource, line, u"%S", first.c_str());
}

}  // namespace

FRAMECAM_API uint32_t ulCamera_Create(QVDATAHANDLE* h) {
  return guarded(__LINE__, [&]() -> uint32_t {
    if (!h || !*h) return ulError_Register2(0x7500000, kSource, __LINE__, u"No property container");
    Instance in{new CDX4Camera(h), new CSaperaGrabber(h), new CFramecamConnector(h)};
    uint32_t result = 0;
    if (in.camera->ulSupplementProperties() || in.grabber->ulSupplementProperties() ||
        in.connector->ulSupplementProperties() || in.camera->ulSetDefaults() || in.grabber->ulSetDefaults() ||
        in.connector->ulSetDefaults())
      result = trace(__LINE__, "ulCamera_Create");
    if (!result)
      result = qvutils::ulCamera_RegisterDriver(h, {ulCamera_ReadPhysicalRegister, ulCamera_WritePhysicalRegister,
                                                    ulCamera_SetParameter});
    // Nothing of a failed creation stays behind.
    if (result) return destroyKeeping(h, in, __LINE__);
    return 0;
  });
}

FRAMECAM_API uint32_t ulCamera_Open(QVDATAHANDLE* h, const char* iniFile, const char* section) {
  return guarded(__LINE__, [&]() -> uint32_t {
    const Instance in = instance(h);
    if (!in.camera || !in.grabber || !in.connector) return missing(__LINE__);
    if (in.camera->ulOpen() || in.grabber->ulOpen() || in.connector->ulOpen()) return trace(__LINE__, "ulOpen");
    if (qvutils::ulCamera_ReadIniFile(h, iniFile, section)) return trace(__LINE__, "ulCamera_ReadIniFile");
    // The utility library only checks the file; the objects read their keys here.
    if (readIni(h, in, iniFile, section)) return trace(__LINE__, "ulCamera_Open");
    QVINIHANDLE ini = nullptr;
    if (qvutils::ulCamera_OpenIniFileFromName(h, &ini, iniFile, nullptr)) return trace(__LINE__, "ulCamera_Open");
    uint32_t result = 0;
    if (in.grabber->ulInitHardware(ini, section) || in.camera->ulInitHardware(ini, section) ||
        in.connector->ulInitHardware(ini, section))
      result = trace(__LINE__, "ulInitHardware");
    ulIniFile_DeleteHandle(&ini);
    return result;
  });
}

FRAMECAM_API uint32_t ulCamera_ReadIniFile(QVDATAHANDLE* h, const char* iniFile, const char* section) {
  return guarded(__LINE__, [&]() -> uint32_t {
    const Instance in = instance(h);
    if (!in.camera || !in.grabber || !in.connector) return missing(__LINE__);
    return readIni(h, in, iniFile, section);
  });
}

FRAMECAM_API uint32_t ulCamera_WriteIniFile(QVDATAHANDLE* h, const char* iniFile, const char* section) {
  return guarded(__LINE__, [&]() -> uint32_t {
    const Instance in = instance(h);
    if (!in.camera || !in.grabber || !in.connector) return missing(__LINE__);
    QVINIHANDLE ini = nullptr;
    if (qvutils::ulCamera_OpenIniFileFromName(h, &ini, iniFile, nullptr)) return trace(__LINE__, "ulWriteIniFile");
    uint32_t result = 0;
    if (in.camera->ulWriteIniFile(ini, section) || in.grabber->ulWriteIniFile(ini, section) ||
        in.connector->ulWriteIniFile(ini, section))
      result = trace(__LINE__, "ulWriteIniFile");
    ulIniFile_DeleteHandle(&ini);
    return result;
  });
}

FRAMECAM_API uint32_t ulCamera_Close(QVDATAHANDLE* h) {
  return guarded(__LINE__, [&]() -> uint32_t {
    const Instance in = instance(h);
    if (!in.camera || !in.grabber || !in.connector) return missing(__LINE__);
    uint32_t result = 0;
    // A running capture is stopped and its worker joined before anything is released.
    if (in.connector->ulFreeze() || in.connector->ExitHardware() || in.grabber->ExitHardware() ||
        in.camera->ExitHardware() || in.connector->ulClose() || in.grabber->ulClose() || in.camera->ulClose())
      result = trace(__LINE__, "ulCamera_Close");
    if (result) return destroyKeeping(h, in, __LINE__);
    destroy(h, in);
    return 0;
  });
}

#define FRAMECAM_CONNECTOR_CALL(call)                                         \
  return guarded(__LINE__, [&]() -> uint32_t {                                \
    CFramecamConnector* c = object<CFramecamConnector>(h, "CLASS_CONNECTOR_POINTER"); \
    if (!c) return missing(__LINE__);                                         \
    return call ? trace(__LINE__, #call) : 0;                                 \
  })

FRAMECAM_API uint32_t ulCamera_Live(QVDATAHANDLE* h) { FRAMECAM_CONNECTOR_CALL(c->ulLive()); }
FRAMECAM_API uint32_t ulCamera_Freeze(QVDATAHANDLE* h) { FRAMECAM_CONNECTOR_CALL(c->ulFreeze()); }
FRAMECAM_API uint32_t ulCamera_Grab(QVDATAHANDLE* h, uint32_t wait) { FRAMECAM_CONNECTOR_CALL(c->ulGrab(wait)); }
FRAMECAM_API uint32_t ulCamera_IsLive(QVDATAHANDLE* h, uint32_t* live) {
  FRAMECAM_CONNECTOR_CALL(c->ulIsLive(live));
}
FRAMECAM_API uint32_t ulCamera_CaptureImages(QVDATAHANDLE* h, uint32_t number) {
  FRAMECAM_CONNECTOR_CALL(c->ulCaptureImages(number));
}
FRAMECAM_API uint32_t ulCamera_GetImage(QVDATAHANDLE* h, uint32_t index, uint32_t kind, QVIMAGEHANDLE* image) {
  FRAMECAM_CONNECTOR_CALL(c->ulGetImage(index, kind, image));
}
FRAMECAM_API uint32_t ulCamera_ConnectReceiver(QVDATAHANDLE* h, void* receiver, TFramecamReceiver callback) {
  FRAMECAM_CONNECTOR_CALL(c->ulConnectReceiver(receiver, callback));
}
FRAMECAM_API uint32_t ulCamera_DisconnectReceiver(QVDATAHANDLE* h, void* receiver) {
  FRAMECAM_CONNECTOR_CALL(c->ulDisconnectReceiver(receiver));
}
FRAMECAM_API uint32_t ulCamera_GetParameter(QVDATAHANDLE* h, const char* name, void* value, int32_t* type,
                                            int32_t* count) {
  FRAMECAM_CONNECTOR_CALL(c->ulGetParameter(name, value, type, count));
}
FRAMECAM_API uint32_t ulCamera_SetToStandard(QVDATAHANDLE* h) { FRAMECAM_CONNECTOR_CALL(c->ulSetToStandard()); }

FRAMECAM_API uint32_t ulCamera_SetParameter(QVDATAHANDLE* h, const char* name, const void* value) {
  return guarded(__LINE__, [&]() -> uint32_t {
    CFramecamConnector* c = object<CFramecamConnector>(h, "CLASS_CONNECTOR_POINTER");
    if (!c) return missing(__LINE__);
    uint32_t live = 0;
    if (c->ulIsLive(&live)) {
      vError_Delete();
      live = 0;
    }
    uint32_t result = 0;
    if (live && c->ulFreeze()) {
      result = trace(__LINE__, "ulFreeze");
    } else {
      uint32_t handled = 0;
      if (c->ulSetParameter(name, value, &handled))
        result = trace(__LINE__, "ulSetParameter");
      else if (!handled)
        result = ulError_Register2(0x5100000, kSource, __LINE__, u"Error Parameter not found: SetParameter(%S)",
                                   name ? name : "");
    }
    if (live && c->ulLive()) result = trace(__LINE__, "ulLive");
    return result;
  });
}

#define FRAMECAM_CAMERA_CALL(call)                                    \
  return guarded(__LINE__, [&]() -> uint32_t {                        \
    CDX4Camera* c = object<CDX4Camera>(h, "CLASS_CAMERA_POINTER");    \
    if (!c) return missing(__LINE__);                                 \
    return call ? trace(__LINE__, #call) : 0;                         \
  })

FRAMECAM_API uint32_t ulCamera_SetTriggerMode(QVDATAHANDLE* h, uint32_t trigger, double timeoutSeconds) {
  FRAMECAM_CAMERA_CALL(c->ulSetTriggerMode(trigger, timeoutSeconds));
}
FRAMECAM_API uint32_t ulCamera_WritePhysicalRegister(QVDATAHANDLE* h, uint32_t address, uint32_t value) {
  FRAMECAM_CAMERA_CALL(c->ulWritePhysicalRegister(address, value));
}
FRAMECAM_API uint32_t ulCamera_ReadPhysicalRegister(QVDATAHANDLE* h, uint32_t address, uint32_t* value) {
  FRAMECAM_CAMERA_CALL(c->ulReadPhysicalRegister(address, value));
}
FRAMECAM_API uint32_t ulCamera_DoServiceCommand(QVDATAHANDLE* h, uint32_t first, uint32_t second) {
  FRAMECAM_CAMERA_CALL(c->ulDoServiceCommand(first, second));
}

FRAMECAM_API uint32_t ulCamera_OpenRegisterMapFile(QVDATAHANDLE* h, const char16_t* file, uint32_t flags) {
  return guarded(__LINE__, [&]() -> uint32_t {
    CFramecamConnector* c = object<CFramecamConnector>(h, "CLASS_CONNECTOR_POINTER");
    if (!c) return missing(__LINE__);
    return aroundLive(c, [&]() -> uint32_t {
      return c->ulOpenRegisterMapFile(file, h, flags) ? trace(__LINE__, "ulOpenRegisterMapFile") : 0;
    });
  });
}

FRAMECAM_API uint32_t ulCamera_WriteRegisterMap(QVDATAHANDLE* h, const char* name, uint32_t value) {
  return guarded(__LINE__, [&]() -> uint32_t {
    CFramecamConnector* c = object<CFramecamConnector>(h, "CLASS_CONNECTOR_POINTER");
    if (!c) return missing(__LINE__);
    return aroundLive(c, [&]() -> uint32_t {
      return c->ulWriteRegisterMap(widen(name).c_str(), value) ? trace(__LINE__, "write register") : 0;
    });
  });
}

FRAMECAM_API uint32_t ulCamera_ReadRegisterMap(QVDATAHANDLE* h, const char* name, uint32_t* value) {
  return guarded(__LINE__, [&]() -> uint32_t {
    CFramecamConnector* c = object<CFramecamConnector>(h, "CLASS_CONNECTOR_POINTER");
    if (!c) return missing(__LINE__);
    return aroundLive(c, [&]() -> uint32_t {
      return c->ulReadRegisterMap(widen(name).c_str(), value) ? trace(__LINE__, "read register") : 0;
    });
  });
}

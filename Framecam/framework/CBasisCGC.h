// The base of the three objects of a camera instance (camera, grabber, connector).
//
// An object is bound to the caller's variable that holds the instance's property
// container (qvutils_data.h) and reads the handle from it at every access. It declares
// the common properties, reads and writes properties by name, finds its sibling objects
// through their pointer properties and tells its receivers about events.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "qvutils_data.h"

namespace framecam {

// A receiver's callback: sender object, receiver object, message, two values. The values
// are pointer-sized since some messages pass an address (3001).
using TReceiverProc = void (*)(void* sender, void* receiver, uint32_t message, intptr_t value1, intptr_t value2);

class CBasisCGC {
 public:
  explicit CBasisCGC(QVDATAHANDLE* container);
  // Every receiver still connected is disconnected (and told so) in list order.
  virtual ~CBasisCGC();
  CBasisCGC(const CBasisCGC&) = delete;
  CBasisCGC& operator=(const CBasisCGC&) = delete;

  // Copies the property's 1040-byte value area into value and its type code and element
  // count to type and count (each may be null). An undeclared name fails with 0x900000
  // and the name as text.
  virtual uint32_t ulGetParameter(const char* name, void* value, int32_t* type, int32_t* count);
  // Stores value into a declared property: its element count times its element size, a
  // text up to its end within the value area. handled (may be null) tells whether the
  // property exists; an undeclared name is not an error.
  virtual uint32_t ulSetParameter(const char* name, const void* value, uint32_t* handled);
  // Declares the common table; derived objects declare theirs after it.
  virtual uint32_t ulSupplementProperties();

  // The sibling objects, cached once their pointer property is set.
  CBasisCGC* pGetConnector();
  CBasisCGC* pGetGrabber();
  CBasisCGC* pGetCamera();

  // Element count of a declared property (0 after an error).
  int32_t lGetPropertyCount(const char* name);

  // The value area of a property as a typed pointer (null after an error), and its first value.
  uint8_t* ucpGetProperty(const char* name) { return ucpData_GetProperty(handle(), name); }
  char* cpGetProperty(const char* name) { return cpData_GetProperty(handle(), name); }
  uint16_t* uspGetProperty(const char* name) { return uspData_GetProperty(handle(), name); }
  int16_t* spGetProperty(const char* name) { return spData_GetProperty(handle(), name); }
  uint32_t* ulpGetProperty(const char* name) { return ulpData_GetProperty(handle(), name); }
  int32_t* lpGetProperty(const char* name) { return lpData_GetProperty(handle(), name); }
  float* fpGetProperty(const char* name) { return fpData_GetProperty(handle(), name); }
  double* dpGetProperty(const char* name) { return dpData_GetProperty(handle(), name); }
  void** ptrGetProperty(const char* name) { return ptrData_GetProperty(handle(), name); }
  char16_t* wcpGetProperty(const char* name) { return wcpData_GetProperty(handle(), name); }
  uint8_t ucGetProperty(const char* name) { return first(ucpGetProperty(name)); }
  char cGetProperty(const char* name) { return first(cpGetProperty(name)); }
  uint16_t usGetProperty(const char* name) { return first(uspGetProperty(name)); }
  int16_t sGetProperty(const char* name) { return first(spGetProperty(name)); }
  uint32_t ulGetProperty(const char* name) { return first(ulpGetProperty(name)); }
  int32_t lGetProperty(const char* name) { return first(lpGetProperty(name)); }
  float fGetProperty(const char* name) { return first(fpGetProperty(name)); }
  double dGetProperty(const char* name) { return first(dpGetProperty(name)); }
  void* pGetProperty(const char* name) { return first(ptrGetProperty(name)); }
  char16_t wcGetProperty(const char* name) { return first(wcpGetProperty(name)); }

  // Connecting calls proc (self, object, 0, 1, 0); an object already connected fails
  // with 0x5100000 and keeps its entry. Disconnecting calls proc (self, object, 0, 0, 0)
  // after removing the entry; an object not connected is ignored.
  uint32_t ulConnectReceiver(void* object, TReceiverProc proc);
  uint32_t ulDisconnectReceiver(void* object);
  // Calls every receiver in list order, outside the object's lock, so a receiver may
  // connect or disconnect receivers; the list is read again before each call.
  uint32_t ulSendMessage(uint32_t message, intptr_t value1, intptr_t value2);

 protected:
  QVDATAHANDLE handle() const { return *mContainer; }
  QVDATAHANDLE* container() const { return mContainer; }
  // Declares a table in the container; a failure comes back with a trace entry.
  uint32_t ulDeclare(const void* table);
  // Store one value in a declared property (texts cut to the value area and ended);
  // an undeclared property comes back with a trace entry.
  uint32_t ulStoreText(const char* property, const char* text);
  uint32_t ulStoreU32(const char* property, uint32_t value);
  uint32_t ulStoreF64(const char* property, double value);
  uint32_t ulStorePointer(const char* property, void* value);

 private:
  template <class T>
  static T first(const T* p) {
    return p ? *p : T{};
  }
  CBasisCGC* sibling(std::atomic<CBasisCGC*>& cache, const char* property);

  std::atomic<CBasisCGC*> mConnector{nullptr};
  std::atomic<CBasisCGC*> mGrabber{nullptr};
  std::atomic<CBasisCGC*> mCamera{nullptr};
  std::mutex mReceiversMutex;
  std::vector<std::pair<void*, TReceiverProc>> mReceivers;
  QVDATAHANDLE* mContainer;
};

}  // namespace framecam

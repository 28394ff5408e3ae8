#include "CBasisCGC.h"

#include <cstring>

#include "FramecamErrors.h"
#include "TPropertyTable.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace framecam {

namespace {
constexpr const char* kSource = "CBasisCGC.cpp";
}  // namespace

CBasisCGC::CBasisCGC(QVDATAHANDLE* container) : mContainer(container) {}

CBasisCGC::~CBasisCGC() {
  for (;;) {
    void* object = nullptr;
    {
      std::lock_guard<std::mutex> lock(mReceiversMutex);
      if (mReceivers.empty()) break;
      object = mReceivers.front().first;
    }
    ulDisconnectReceiver(object);
  }
}

uint32_t CBasisCGC::ulDeclare(const void* table) {
  if (ulData_SupplementProperties(mContainer, table))
    return ulError_Trace1(kSource, __LINE__, "ulSupplementProperties");
  return 0;
}

uint32_t CBasisCGC::ulStoreText(const char* property, const char* text) {
  char* target = cpGetProperty(property);
  if (!target) return ulError_Trace1(kSource, __LINE__, property);
  const size_t n = text ? strnlen(text, kPropertyValueSize - 1) : 0;
  if (n) std::memcpy(target, text, n);
  target[n] = '\0';
  return 0;
}

uint32_t CBasisCGC::ulStoreU32(const char* property, uint32_t value) {
  uint32_t* target = ulpGetProperty(property);
  if (!target) return ulError_Trace1(kSource, __LINE__, property);
  std::atomic_ref<uint32_t>(*target).store(value);  // capture flags are shared with worker threads
  return 0;
}

uint32_t CBasisCGC::ulStoreF64(const char* property, double value) {
  double* target = dpGetProperty(property);
  if (!target) return ulError_Trace1(kSource, __LINE__, property);
  *target = value;
  return 0;
}

uint32_t CBasisCGC::ulStorePointer(const char* property, void* value) {
  void** target = ptrGetProperty(property);
  if (!target) return ulError_Trace1(kSource, __LINE__, property);
  std::atomic_ref<void*>(*target).store(value);
  return 0;
}

uint32_t CBasisCGC::ulSupplementProperties() { return ulDeclare(commonPropertyTable().pData()); }

uint32_t CBasisCGC::ulGetParameter(const char* name, void* value, int32_t* type, int32_t* count) {
  QVDataProperty* p = nullptr;
  if (!name) return ulError_Register2(kBadParam, kSource, __LINE__, u"No property name");
  if (ulData_FindProperty(handle(), name, &p)) return ulError_Register2(kNotDeclared, kSource, __LINE__, u"%S", name);
  if (value) std::memcpy(value, p->value, kPropertyValueSize);
  if (type) *type = p->type;
  if (count) *count = p->count;
  return 0;
}

uint32_t CBasisCGC::ulSetParameter(const char* name, const void* value, uint32_t* handled) {
  if (handled) *handled = 0;
  QVDataProperty* p = nullptr;
  if (!name || ulData_FindProperty(handle(), name, &p)) {
    vError_Delete();  // an undeclared name is only "not handled"
    return 0;
  }
  if (handled) *handled = 1;
  if (!value) return 0;
  // Only the property's own bytes are read: callers pass the address of one value.
  size_t bytes = size_t(p->count) * qvutils::sizePropertyElement(p->type);
  if (p->type == kPropertyText || p->type == kPropertyWideText) {
    const size_t unit = qvutils::sizePropertyElement(p->type), room = kPropertyValueSize / unit - 1;
    const auto* in = static_cast<const unsigned char*>(value);
    size_t n = 0;
    while (n < room && (unit == 1 ? in[n] != 0 : (in[2 * n] | in[2 * n + 1]) != 0)) ++n;
    std::memcpy(p->value, value, n * unit);
    std::memset(p->value + n * unit, 0, unit);
    return 0;
  }
  std::memcpy(p->value, value, bytes);
  return 0;
}

CBasisCGC* CBasisCGC::sibling(std::atomic<CBasisCGC*>& cache, const char* property) {
  if (CBasisCGC* known = cache.load()) return known;
  void** p = ptrGetProperty(property);
  if (!p) {
    vError_Delete();
    return nullptr;
  }
  auto* object = static_cast<CBasisCGC*>(*p);
  if (object) cache.store(object);
  return object;
}

CBasisCGC* CBasisCGC::pGetConnector() { return sibling(mConnector, "CLASS_CONNECTOR_POINTER"); }
CBasisCGC* CBasisCGC::pGetGrabber() { return sibling(mGrabber, "CLASS_GRABBER_POINTER"); }
CBasisCGC* CBasisCGC::pGetCamera() { return sibling(mCamera, "CLASS_CAMERA_POINTER"); }

int32_t CBasisCGC::lGetPropertyCount(const char* name) {
  QVDataProperty* p = nullptr;
  if (!name || ulData_FindProperty(handle(), name, &p)) return 0;
  return p->count;
}

uint32_t CBasisCGC::ulConnectReceiver(void* object, TReceiverProc proc) {
  if (!proc) return ulError_Register2(kBadParam, kSource, __LINE__, u"No receiver callback");
  {
    std::lock_guard<std::mutex> lock(mReceiversMutex);
    for (const auto& r : mReceivers)
      if (r.first == object) return ulError_Register2(kBadParam, kSource, __LINE__, u"Receiver already connected");
    mReceivers.emplace_back(object, proc);
  }
  proc(this, object, 0, 1, 0);
  return 0;
}

uint32_t CBasisCGC::ulDisconnectReceiver(void* object) {
  TReceiverProc proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(mReceiversMutex);
    for (auto it = mReceivers.begin(); it != mReceivers.end(); ++it)
      if (it->first == object) {
        proc = it->second;
        mReceivers.erase(it);
        break;
      }
  }
  if (proc) proc(this, object, 0, 0, 0);
  return 0;
}

uint32_t CBasisCGC::ulSendMessage(uint32_t message, intptr_t value1, intptr_t value2) {
  for (size_t i = 0;; ++i) {
    std::pair<void*, TReceiverProc> r;
    {
      std::lock_guard<std::mutex> lock(mReceiversMutex);
      if (i >= mReceivers.size()) break;
      r = mReceivers[i];
    }
    r.second(this, r.first, message, value1, value2);
  }
  return 0;
}

}  // namespace framecam

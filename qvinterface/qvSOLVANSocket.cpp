// The ulSOLVANSocket_ exports. Handles are checked against the table of live objects, so a
// stale or foreign handle gets 0x9200000 instead of reaching freed memory.
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "CQVSOLVANSocket.h"
#include "qvinterface.h"
#include "qvutils_error.h"

namespace {

// Creates socket objects, keeps the set of those still alive and forwards calls to them. Create
// inserts the new object and gives its address out as the handle; delete takes it out of the set
// before destroying it, so later lookups fail. In between, a call finds its object and, where the
// socket reports a TError, turns that into a registered error. The mutex guards the set alone, not
// the work done on a socket.
std::mutex gSOLVANSocketLock;
std::set<CQVSOLVANSocket*> gLive;

// The handle is only compared as a key, never followed, so a stale value does no harm here. Null
// is never in the set and is refused the same way.
CQVSOLVANSocket* findSOLVANSocket(void* handle) {
  std::lock_guard<std::mutex> g(gSOLVANSocketLock);
  auto it = gLive.find(static_cast<CQVSOLVANSocket*>(handle));
  return it == gLive.end() ? nullptr : *it;
}

// Code 0 means success and registers nothing. The error carries its function name but no line, so
// 0 is given as the line.
uint32_t report(const CQVSOLVANSocket::TError& e) {
  if (!e.code) return 0;
  return ulError_Register2(e.code, e.function.c_str(), 0, u"%s", e.message.c_str());
}

uint32_t usage(const char* function, const char16_t* text) { return ulError_Register2(0x9000000, function, 0, u"%s", text); }

// The field must hold 260 bytes: a text of 300 characters keeps its first 259 plus the terminator.
// Bytes after the terminator are not touched.
void copyText(char* field, const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), 259);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

#define FIND_OR_FAIL(h)                       \
  CQVSOLVANSocket* s = findSOLVANSocket(h);               \
  if (!s) return kQVInterfaceBadHandle

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_CreateHandle(void** handle) {
  if (!handle) return kQVInterfaceBadArgument;
  auto s = std::make_unique<CQVSOLVANSocket>();
  std::lock_guard<std::mutex> g(gSOLVANSocketLock);
  // Inserted before release(), so that the unique_ptr still owns the object if the insertion
  // throws.
  gLive.insert(s.get());
  *handle = s.release();
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_DeleteHandle(void** handle) {
  if (!handle) return kQVInterfaceBadArgument;
  std::unique_ptr<CQVSOLVANSocket> gone;
  {
    std::lock_guard<std::mutex> g(gSOLVANSocketLock);
    auto it = gLive.find(static_cast<CQVSOLVANSocket*>(*handle));
    if (it == gLive.end()) return kQVInterfaceBadHandle;
    // Ownership moves from the set to gone under the lock, but the destruction waits until the
    // lock is released, so joining the thread does not block calls on other sockets.
    gone.reset(*it);
    gLive.erase(it);
  }
  *handle = nullptr;
  gone.reset();  // joins the receive thread
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetError(void* handle, uint32_t* code, char16_t* function,
                                                    char16_t* message) {
  FIND_OR_FAIL(handle);
  const CQVSOLVANSocket::TError e = s->TakeLastError();
  if (code) *code = e.code;
  // A null field is skipped; any other needs room for 260 char16_t, as up to 259 units and a
  // terminator are written.
  auto copy = [](char16_t* field, const std::u16string& text) {
    if (!field) return;
    const size_t n = std::min<size_t>(text.size(), 259);
    std::memcpy(field, text.data(), n * sizeof(char16_t));
    field[n] = u'\0';
  };
  copy(function, CQVSOLVANSocket::Widen(e.function));
  copy(message, e.message);
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_OpenServer(void* handle, uint32_t port) {
  FIND_OR_FAIL(handle);
  // Only the low 16 bits of port are used: 65616 would mean port 80.
  return report(s->OpenServer(uint16_t(port)));
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_CloseServer(void* handle) {
  FIND_OR_FAIL(handle);
  return report(s->CloseServer());
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_OpenClient(void* handle, const char* address, uint32_t port) {
  FIND_OR_FAIL(handle);
  if (!address) return usage("CQVSOLVANSocket::ulOpenClient()", u"pointer missing !");
  return report(s->OpenClient(address, uint16_t(port)));
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_CloseClient(void* handle) {
  FIND_OR_FAIL(handle);
  return report(s->CloseClient());
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_WriteData(void* handle, uint32_t length, const uint8_t* data) {
  FIND_OR_FAIL(handle);
  if (!data && length > 0) return usage("CQVSOLVANSocket::ulWriteData()", u"pointer missing !");
  return report(s->Write(data, length));
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_HaveData(void* handle, uint32_t* count) {
  FIND_OR_FAIL(handle);
  return report(s->HaveData(count));
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_ReadData(void* handle, uint32_t count, uint8_t* buffer) {
  FIND_OR_FAIL(handle);
  if (!buffer && count > 0) return usage("CQVSOLVANSocket::ulReadData()", u"pointer missing !");
  return report(s->ReadData(buffer, count));
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_ClearData(void* handle) {
  FIND_OR_FAIL(handle);
  return report(s->ClearData());
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_CloseConnection(void* handle) {
  FIND_OR_FAIL(handle);
  s->CloseConnection();
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetSocketInfo(void* handle, void* record) {
  FIND_OR_FAIL(handle);
  if (!record) return usage("CQVSOLVANSocket::ulGetSocketInfo()", u"pointer missing !");
  std::string address, mac, description, name;
  uint32_t adapter = 0;
  const CQVSOLVANSocket::TError e = s->SocketInfo(address, mac, adapter, description, name);
  auto* bytes = static_cast<char*>(record);
  // The local address is written before the adapters are searched: a caller gets it even
  // when no adapter carries it (loopback).
  if (!address.empty()) copyText(bytes, address);
  if (e.code) return report(e);
  // On success the record is rebuilt from zero, so no old bytes stay behind the texts. That also
  // wipes the address written above, hence the second copy. The fields fill the record exactly:
  // 260 + 260 + 4 + 260 + 260 = 1044 bytes.
  std::memset(bytes, 0, kQVSocketInfoBytes);
  copyText(bytes, address);
  copyText(bytes + 260, mac);
  // Copied bytewise, because the caller's record need not be aligned for a uint32_t.
  std::memcpy(bytes + 520, &adapter, 4);
  copyText(bytes + 524, description);
  copyText(bytes + 784, name);
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetSocketState(void* handle, uint32_t* state) {
  FIND_OR_FAIL(handle);
  if (!state) return usage("CQVSOLVANSocket::ulGetSocketState()", u"pointer missing !");
  *state = s->State();
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetNumberClients(void* handle, uint32_t* count) {
  FIND_OR_FAIL(handle);
  return report(s->NumberClients(count));
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetPort(void* handle, uint32_t* port) {
  FIND_OR_FAIL(handle);
  if (!port) return usage("CQVSOLVANSocket::ulGetPort()", u"pointer missing !");
  *port = s->BoundPort();
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_WaitData(void* handle, uint32_t minimum, uint32_t timeoutMs,
                                                    uint32_t* count) {
  FIND_OR_FAIL(handle);
  // The wait runs without the table lock, so calls on other sockets can go on meanwhile.
  return report(s->WaitData(minimum, timeoutMs, count));
}

#undef FIND_OR_FAIL

#include "CQVSOLVANSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "QvRegistry.h"
#include "qvexception.h"

namespace {

constexpr int kPollMs = 20;

std::u16string widen(const std::string& s) {
  std::u16string w;
  for (unsigned char c : s) w.push_back(char16_t(c));
  return w;
}

std::string errnoText(const char* call) { return std::string(call) + " failed"; }

// An optional local address the server binds to (HKLM "Software\QV\SOLVANSocket" "BindAddress").
in_addr_t bindAddress() {
  try {
    if (auto text = qvreg::readString(qvreg::THive::LocalMachine, "Software\\QV\\SOLVANSocket", "BindAddress")) {
      in_addr a{};
      if (inet_pton(AF_INET, text->c_str(), &a) == 1) return a.s_addr;
    }
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  return htonl(INADDR_ANY);
}

}  // namespace

std::u16string CQVSOLVANSocket::Widen(const std::string& s) { return widen(s); }

CQVSOLVANSocket::CQVSOLVANSocket() : ring_(int32_t(kRingBytes + 1)) {}

CQVSOLVANSocket::~CQVSOLVANSocket() {
  stopThread();
  std::lock_guard<std::mutex> g(lock_);
  if (clientFd_ >= 0) ::close(clientFd_);
  if (fd_ >= 0) ::close(fd_);
}

CQVSOLVANSocket::TError CQVSOLVANSocket::fail(uint32_t code, const char* function, const std::string& message,
                                              bool composed) const {
  TError e;
  e.code = code;
  e.function = function;
  e.message = composed ? widen(peerText_) + u": " + widen(message) : widen(message);
  return e;
}

CQVSOLVANSocket::TError CQVSOLVANSocket::TakeLastError() {
  std::lock_guard<std::mutex> g(lock_);
  TError e = lastError_;
  lastError_ = {};
  errorPending_ = false;
  return e;
}

CQVSOLVANSocket::TError CQVSOLVANSocket::pendingError() {
  if (!errorPending_.load()) return {};
  return TakeLastError();
}

void CQVSOLVANSocket::startThread() {
  stop_ = false;
  thread_ = std::thread([this] { receiveLoop(); });
}

void CQVSOLVANSocket::stopThread() {
  stop_ = true;
  roomFreed();
  {
    std::lock_guard<std::mutex> g(lock_);
    if (clientFd_ >= 0) ::shutdown(clientFd_, SHUT_RDWR);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  if (thread_.joinable()) thread_.join();
}

CQVSOLVANSocket::TError CQVSOLVANSocket::OpenServer(uint16_t port) {
  const char* fn = "CQVSOLVANSocket::ulOpenServer()";
  {
    std::lock_guard<std::mutex> g(lock_);
    if (server_) return fail(kStateError, fn, "Server already opened");
    if (client_) return fail(kStateError, fn, "Client already opened");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(kSocketError, "CQVSOLVANSocket::CQVSOLVANSocket()", "socket() failed");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = bindAddress();
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return fail(kSocketError, fn, errnoText("bind()"));
    }
    if (::listen(fd, 1) != 0) {
      ::close(fd);
      return fail(kSocketError, fn, errnoText("listen()"));
    }
    fd_ = fd;
    server_ = true;
    port_ = port;
    state_ = kStateOpen;
  }
  ring_.Clear();
  startThread();
  return {};
}

CQVSOLVANSocket::TError CQVSOLVANSocket::OpenClient(const std::string& address, uint16_t port) {
  const char* fn = "CQVSOLVANSocket::ulOpenClient()";
  {
    std::lock_guard<std::mutex> g(lock_);
    if (server_) return fail(kStateError, fn, "Server already opened");
    if (client_) return fail(kStateError, fn, "Client already opened");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(kSocketError, "CQVSOLVANSocket::CQVSOLVANSocket()", "socket() failed");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return fail(kSocketError, fn, errnoText("connect()"));
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
    client_ = true;
    peerText_ = address;
    port_ = port;
    state_ = kStateOpen;
  }
  ring_.Clear();
  startThread();
  return {};
}

CQVSOLVANSocket::TError CQVSOLVANSocket::CloseServer() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (client_) return fail(kStateError, "CQVSOLVANSocket::ulCloseServer()", "This is no server");
    if (!server_) return fail(kStateError, "CQVSOLVANSocket::ulCloseServer()", "No server opened");
  }
  stopThread();
  std::lock_guard<std::mutex> g(lock_);
  if (clientFd_ >= 0) ::close(clientFd_);
  ::close(fd_);
  clientFd_ = fd_ = -1;
  server_ = client_ = false;
  connectionEnded();
  return {};
}

CQVSOLVANSocket::TError CQVSOLVANSocket::CloseClient() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (server_) return fail(kStateError, "CQVSOLVANSocket::ulCloseClient()", "This is no client");
    if (!client_) return fail(kStateError, "CQVSOLVANSocket::ulCloseClient()", "No client opened");
  }
  stopThread();
  std::lock_guard<std::mutex> g(lock_);
  ::close(fd_);
  fd_ = -1;
  server_ = client_ = false;
  connectionEnded();
  return {};
}

void CQVSOLVANSocket::dropClientLocked(uint32_t state) {
  if (clientFd_ >= 0) ::close(clientFd_);
  clientFd_ = -1;
  acceptedPeer_.clear();
  state_ = state;
}

void CQVSOLVANSocket::CloseConnection() {
  if (!server_) return;
  // The receive thread may be waiting on the client socket: stop it, close, go on.
  stopThread();
  {
    std::lock_guard<std::mutex> g(lock_);
    dropClientLocked(kStateOpen);
    connectionEnded();
  }
  startThread();
}

CQVSOLVANSocket::TError CQVSOLVANSocket::Write(const uint8_t* data, uint32_t length) {
  if (TError e = pendingError(); e.code) return e;
  int fd = -1;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!server_ && !client_)
      return fail(kStateError, "CQVSOLVANSocket::ulWriteData()", "Instance is neighter server nor client", true);
    fd = server_ ? clientFd_ : fd_;
  }
  if (length == 0) return {};
  uint32_t sent = 0;
  while (fd >= 0 && sent < length) {
    const ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += uint32_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (sent < length) return fail(kSocketError, "CQVSOLVANSocket::_ulSend()", "Send of data failed", true);
  return {};
}

CQVSOLVANSocket::TError CQVSOLVANSocket::HaveData(uint32_t* count) {
  if (TError e = pendingError(); e.code) return e;
  std::lock_guard<std::mutex> g(lock_);
  if (!server_ && !client_)
    return fail(kStateError, "CQVSOLVANSocket::ulHaveData()", "Instance is neighter server nor client", true);
  if (server_ && clientFd_ < 0) return fail(kUsageError, "CQVSOLVANSocket::ulHaveData()", "no client connected", true);
  if (count) *count = uint32_t(ring_.Buffered());
  return {};
}

CQVSOLVANSocket::TError CQVSOLVANSocket::ReadData(uint8_t* buffer, uint32_t count) {
  if (count == 0) return {};
  if (TError e = pendingError(); e.code) return e;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!server_ && !client_) return fail(kStateError, "CQVSOLVANSocket::ulReadData()", "Instance is no server", true);
  }
  if (uint32_t(ring_.Buffered()) < count)
    return fail(kStateError, "CQVSOLVANSocket::ulReadData()", "Wrong data length");
  ring_.Take(buffer, int32_t(count));
  roomFreed();
  return {};
}

CQVSOLVANSocket::TError CQVSOLVANSocket::ClearData() {
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!server_ && !client_) return fail(kStateError, "CQVSOLVANSocket::ulClearData()", "Instance is no server", true);
  }
  ring_.Clear();
  roomFreed();
  return {};
}

void CQVSOLVANSocket::connectionEnded() {
  ++connectionsEnded_;
  dataArrived();
}

void CQVSOLVANSocket::dataArrived() {
  std::lock_guard<std::mutex> g(dataLock_);
  dataCv_.notify_all();
}

CQVSOLVANSocket::TError CQVSOLVANSocket::WaitData(uint32_t minimum, uint32_t timeoutMs, uint32_t* count) {
  if (TError e = pendingError(); e.code) return e;
  const int32_t want = int32_t(std::clamp<uint32_t>(minimum, 1, kRingBytes));
  uint32_t ended = 0;
  {
    // Read with the roles, so a close after this point ends the wait.
    std::lock_guard<std::mutex> g(lock_);
    if (!server_ && !client_)
      return fail(kStateError, "CQVSOLVANSocket::ulWaitData()", "Instance is neighter server nor client", true);
    ended = connectionsEnded_;
  }
  std::unique_lock<std::mutex> g(dataLock_);
  dataCv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
    return ring_.Buffered() >= want || state_ == kStatePeerGone || errorPending_ || connectionsEnded_ != ended;
  });
  g.unlock();
  return HaveData(count);
}

void CQVSOLVANSocket::roomFreed() {
  std::lock_guard<std::mutex> g(roomLock_);
  roomCv_.notify_one();
}

CQVSOLVANSocket::TError CQVSOLVANSocket::NumberClients(uint32_t* count) {
  std::lock_guard<std::mutex> g(lock_);
  if (!server_) return fail(kUsageError, "CQVSOLVANSocket::ulGetNumberClients()", "socket must be a server");
  if (!count) return fail(kUsageError, "CQVSOLVANSocket::ulGetNumberClients()", "pointer missing !");
  *count = clientFd_ >= 0 ? 1 : 0;
  return {};
}

uint16_t CQVSOLVANSocket::BoundPort() const {
  std::lock_guard<std::mutex> g(lock_);
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

std::string CQVSOLVANSocket::AcceptedPeer() const {
  std::lock_guard<std::mutex> g(lock_);
  return acceptedPeer_;
}

CQVSOLVANSocket::TError CQVSOLVANSocket::SocketInfo(std::string& address, std::string& mac, uint32_t& adapter,
                                                    std::string& description, std::string& name) {
  if (TError e = pendingError(); e.code) return e;
  const char* fn = "CQVSOLVANSocket::ulGetSocketInfo()";
  in_addr local{};
  {
    std::lock_guard<std::mutex> g(lock_);
    if (!server_ && !client_) return fail(kStateError, fn, "Instance is neighter server nor client", true);
    const int fd = server_ && clientFd_ >= 0 ? clientFd_ : fd_;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return fail(kStateError, fn, "Instance is neighter server nor client", true);
    local = a.sin_addr;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &local, text, sizeof text);
  address = text;
  ifaddrs* list = nullptr;
  if (local.s_addr != htonl(INADDR_ANY) && local.s_addr != htonl(INADDR_LOOPBACK) && ::getifaddrs(&list) == 0) {
    // Adapters in the system's order, numbered from 0: the one carrying the address.
    std::vector<std::string> names;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (std::find(names.begin(), names.end(), i->ifa_name) == names.end()) names.push_back(i->ifa_name);
    }
    std::string carrier;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
          reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == local.s_addr)
        carrier = i->ifa_name;
    }
    for (ifaddrs* i = list; i && !carrier.empty(); i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_PACKET || carrier != i->ifa_name) continue;
      const auto* ll = reinterpret_cast<sockaddr_ll*>(i->ifa_addr);
      if (ll->sll_halen == 0) break;
      mac.clear();
      for (int b = 0; b < ll->sll_halen; ++b) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", ll->sll_addr[b]);
        mac += hex;
      }
      adapter = uint32_t(std::find(names.begin(), names.end(), carrier) - names.begin());
      description = name = carrier;
      ::freeifaddrs(list);
      return {};
    }
    ::freeifaddrs(list);
  }
  return fail(kStateError, fn, "no MAC address found!");
}

void CQVSOLVANSocket::receiveLoop() {
  // The roles and the listening or connected socket stay as they are while this thread
  // runs (they change only after it is joined); the accepted client is this thread's own
  // to set and drop. So the data path takes no lock the callers hold.
  bool server = false;
  int listenFd = -1, dataFd = -1;
  {
    std::lock_guard<std::mutex> g(lock_);
    server = server_;
    if (server_) {
      listenFd = fd_;
      dataFd = clientFd_;
    } else if (client_ && state_ != kStatePeerGone) {
      dataFd = fd_;
    }
  }
  while (!stop_) {
    if (dataFd >= 0) {
      if (!receiveFrom(dataFd)) dataFd = -1;
    } else if (server) {
      pollfd p{listenFd, POLLIN, 0};
      if (::poll(&p, 1, kPollMs) <= 0 || stop_) continue;
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (fd < 0) continue;
      char text[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
      std::lock_guard<std::mutex> g(lock_);
      clientFd_ = dataFd = fd;
      acceptedPeer_ = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
      lastError_ = {};
      errorPending_ = false;
      state_ = kStateOpen;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));  // a client whose peer is gone
    }
  }
}

bool CQVSOLVANSocket::receiveFrom(int fd) {
  if (ring_.Free() <= 0) {  // the ring is full: leave the bytes with TCP until the caller reads
    std::unique_lock<std::mutex> g(roomLock_);
    roomCv_.wait_for(g, std::chrono::milliseconds(kPollMs), [this] { return stop_ || ring_.Free() > 0; });
    return true;
  }
  // Straight into the ring; wait for the socket only when it has nothing (a stream that
  // keeps coming costs one call a piece).
  int error = 0;
  const int32_t n = ring_.AppendWith(int32_t(kReceiveChunk), [&](uint8_t* to, int32_t room) {
    const ssize_t r = ::recv(fd, to, size_t(room), MSG_DONTWAIT);
    error = r < 0 ? errno : 0;
    return r;
  });
  if (n > 0) {
    dataArrived();
    return true;
  }
  if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, kPollMs);
    return true;
  }
  if (n < 0 && error == EINTR) return true;
  std::lock_guard<std::mutex> g(lock_);
  if (stop_) return true;  // woken by a close: not the peer's doing
  if (n < 0 && error == ECONNRESET) {
    lastError_ = fail(kSocketError, "CQVSOLVANSocket::ulExecuteReceive()", "Connection lost", true);
    errorPending_ = true;
  }
  if (server_) {
    dropClientLocked(kStatePeerGone);
  } else {
    state_ = kStatePeerGone;  // the peer is gone: nothing more will come on this socket
  }
  dataArrived();
  return false;
}

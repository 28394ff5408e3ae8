// The socket device against a plain socket peer in the test, on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PortTestSupport.h"
#include "qvinterface.h"
#include "qvutils_ini.h"

namespace {

using porttest::eventually;

// The first line of the current error's message, cleared afterwards.
std::string errorText() {
  const std::string s = porttest::errorMessage();
  return s.substr(0, s.find_first_of("\r\n"));
}

struct TSocket {
  TSocket() { EXPECT_EQ(ulSOLVANSocket_CreateHandle(&h), 0u); }
  ~TSocket() {
    if (h) ulSOLVANSocket_DeleteHandle(&h);
  }
  uint32_t state() const {
    uint32_t s = 99;
    EXPECT_EQ(ulSOLVANSocket_GetSocketState(h, &s), 0u);
    return s;
  }
  uint32_t port() const {
    uint32_t p = 0;
    EXPECT_EQ(ulSOLVANSocket_GetPort(h, &p), 0u);
    return p;
  }
  uint32_t buffered() const {
    uint32_t n = 0;
    return ulSOLVANSocket_HaveData(h, &n) == 0 ? n : 0;
  }
  void* h = nullptr;
};

// A plain TCP peer.
struct TPeer {
  ~TPeer() {
    if (fd >= 0) ::close(fd);
    if (listener >= 0) ::close(listener);
  }
  void connectTo(uint32_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  uint32_t listen() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  void accept() {
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    fd = ::accept(listener, nullptr, nullptr);
  }
  void send(const std::string& s) const { ASSERT_EQ(::send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }
  std::string receive(size_t n) const {
    std::string got;
    while (got.size() < n) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 2000) != 1) break;
      char buf[4096];
      const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - got.size()), 0);
      if (r <= 0) break;
      got.append(buf, size_t(r));
    }
    return got;
  }
  // Closes with a reset instead of an orderly end.
  void reset() {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
    fd = -1;
  }
  int fd = -1, listener = -1;
};

std::string readData(void* h, uint32_t n) {
  std::string s(n, '\0');
  EXPECT_EQ(ulSOLVANSocket_ReadData(h, n, reinterpret_cast<uint8_t*>(s.data())), 0u);
  return s;
}

TEST(SOLVANSocket, RolesAndStatesRefuseWhatDoesNotFit) {
  TSocket server;
  EXPECT_EQ(server.state(), 2u);
  uint32_t n = 0;
  EXPECT_EQ(ulSOLVANSocket_HaveData(server.h, &n), 0x5100000u);
  EXPECT_EQ(errorText(), "No Client: Instance is neighter server nor client");
  ASSERT_EQ(ulSOLVANSocket_OpenServer(server.h, 0), 0u);
  EXPECT_EQ(server.state(), 0u);
  const struct {
    std::function<uint32_t()> call;
    uint32_t code;
    const char* text;
  } cases[] = {
      {[&] { return ulSOLVANSocket_OpenServer(server.h, 0); }, 0x5100000, "Server already opened"},
      {[&] { return ulSOLVANSocket_OpenClient(server.h, "127.0.0.1", 1); }, 0x5100000, "Server already opened"},
      {[&] { return ulSOLVANSocket_CloseClient(server.h); }, 0x5100000, "This is no client"},
      {[&] { return ulSOLVANSocket_HaveData(server.h, &n); }, 0x9000000, "No Client: no client connected"},
      {[&] { return ulSOLVANSocket_GetSocketState(server.h, nullptr); }, 0x9000000, "pointer missing !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.call(), c.code);
    EXPECT_EQ(errorText(), c.text);
  }
  EXPECT_EQ(ulSOLVANSocket_GetNumberClients(server.h, &n), 0u);
  EXPECT_EQ(n, 0u);

  TSocket client;
  ASSERT_EQ(ulSOLVANSocket_OpenClient(client.h, "127.0.0.1", server.port()), 0u);
  EXPECT_EQ(ulSOLVANSocket_GetNumberClients(client.h, &n), 0x9000000u);
  EXPECT_EQ(errorText(), "socket must be a server");
  EXPECT_EQ(ulSOLVANSocket_CloseServer(client.h), 0x5100000u);
  EXPECT_EQ(errorText(), "This is no server");

  // A client on loopback has no adapter with a hardware address; its local address is
  // written all the same, the rest of the record is not touched.
  std::vector<char> record(kQVSocketInfoBytes, '#');
  EXPECT_EQ(ulSOLVANSocket_GetSocketInfo(client.h, record.data()), 0x5100000u);
  EXPECT_EQ(errorText(), "no MAC address found!");
  EXPECT_EQ(std::string(record.data(), 10), std::string("127.0.0.1\0", 10));
  EXPECT_EQ(record[10], '#');
  EXPECT_EQ(record[260], '#');

  TSocket refused;
  EXPECT_EQ(ulSOLVANSocket_OpenClient(refused.h, "127.0.0.1", 1), 0x8500000u);
  EXPECT_EQ(errorText(), "connect() failed");

  void* gone = nullptr;
  ASSERT_EQ(ulSOLVANSocket_CreateHandle(&gone), 0u);
  void* stale = gone;
  ASSERT_EQ(ulSOLVANSocket_DeleteHandle(&gone), 0u);
  EXPECT_EQ(gone, nullptr);
  for (uint32_t r : {ulSOLVANSocket_DeleteHandle(&stale), ulSOLVANSocket_GetSocketState(stale, &n),
                     ulSOLVANSocket_WriteData(stale, 1, reinterpret_cast<const uint8_t*>("x"))})
    EXPECT_EQ(r, kQVInterfaceBadHandle);
}

TEST(SOLVANSocket, AServerTalksToItsClientAndAcceptsTheNextOneAfterItLeft) {
  TSocket server;
  ASSERT_EQ(ulSOLVANSocket_OpenServer(server.h, 0), 0u);
  TPeer peer;
  peer.connectTo(server.port());
  uint32_t clients = 0;
  ASSERT_TRUE(eventually([&] { return ulSOLVANSocket_GetNumberClients(server.h, &clients) == 0 && clients == 1; }));
  peer.send("he");
  peer.send("llo");  // arrives in pieces; the ring gathers them
  ASSERT_TRUE(eventually([&] { return server.buffered() == 5; }));
  std::string ten(10, '\0');
  EXPECT_EQ(ulSOLVANSocket_ReadData(server.h, 10, reinterpret_cast<uint8_t*>(ten.data())), 0x5100000u);
  EXPECT_EQ(errorText(), "Wrong data length");
  EXPECT_EQ(server.buffered(), 5u);
  EXPECT_EQ(readData(server.h, 5), "hello");
  EXPECT_EQ(ulSOLVANSocket_WriteData(server.h, 4, reinterpret_cast<const uint8_t*>("ack!")), 0u);
  EXPECT_EQ(peer.receive(4), "ack!");

  ::close(peer.fd);  // orderly end from the client's side
  peer.fd = -1;
  EXPECT_TRUE(eventually([&] { return server.state() == 1u; }));
  TPeer next;
  next.connectTo(server.port());
  EXPECT_TRUE(eventually([&] { return ulSOLVANSocket_GetNumberClients(server.h, &clients) == 0 && clients == 1; }));
  EXPECT_EQ(server.state(), 0u);
  EXPECT_EQ(ulSOLVANSocket_CloseConnection(server.h), 0u);
  EXPECT_EQ(ulSOLVANSocket_GetNumberClients(server.h, &clients), 0u);
  EXPECT_EQ(clients, 0u);
  EXPECT_EQ(ulSOLVANSocket_CloseServer(server.h), 0u);
  EXPECT_EQ(ulSOLVANSocket_CloseServer(server.h), 0x5100000u);
  EXPECT_EQ(errorText(), "No server opened");
}

TEST(SOLVANSocket, AResetConnectionIsReportedOnceAsConnectionLost) {
  TPeer device;
  const uint32_t port = device.listen();
  TSocket client;
  ASSERT_EQ(ulSOLVANSocket_OpenClient(client.h, "127.0.0.1", port), 0u);
  device.accept();
  device.send("abc");
  ASSERT_TRUE(eventually([&] { return client.buffered() == 3; }));
  EXPECT_EQ(readData(client.h, 3), "abc");
  device.reset();
  ASSERT_TRUE(eventually([&] { return client.state() == 1u; }));
  uint8_t byte = 0;
  EXPECT_EQ(ulSOLVANSocket_ReadData(client.h, 1, &byte), 0x8500000u);
  EXPECT_EQ(errorText(), "127.0.0.1: Connection lost");
  uint32_t n = 99;
  EXPECT_EQ(ulSOLVANSocket_HaveData(client.h, &n), 0u);  // reported once
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ulSOLVANSocket_CloseClient(client.h), 0u);
}

TEST(SOLVANSocket, MoreThanTheRingHoldsWaitsInTcpAndArrivesInOrder) {
  TSocket server;
  ASSERT_EQ(ulSOLVANSocket_OpenServer(server.h, 0), 0u);
  TPeer peer;
  peer.connectTo(server.port());
  const size_t total = 0x500000 + 0x180000;
  std::string data(total, '\0');
  for (size_t i = 0; i < total; ++i) data[i] = char((i * 131) >> 3);
  std::thread sender([&] {
    size_t sent = 0;
    while (sent < total) {
      const ssize_t r = ::send(peer.fd, data.data() + sent, total - sent, MSG_NOSIGNAL);
      if (r <= 0) break;
      sent += size_t(r);
    }
  });
  ASSERT_TRUE(eventually([&] { return server.buffered() == 0x500000; }));  // full, nothing overwritten
  std::string got;
  while (got.size() < total) {
    uint32_t n = 0;
    ASSERT_TRUE(eventually([&] { return (n = server.buffered()) > 0; }));
    got += readData(server.h, n);
  }
  sender.join();
  EXPECT_TRUE(got == data);
}

TEST(SOLVANSocket, AReaderWaitsForBytesTheEndOfTheConnectionOrItsTimeOut) {
  using clock = std::chrono::steady_clock;
  const auto within = [](clock::time_point start, int ms) { return clock::now() - start < std::chrono::milliseconds(ms); };
  TPeer device;
  const uint32_t port = device.listen();
  TSocket client;
  ASSERT_EQ(ulSOLVANSocket_OpenClient(client.h, "127.0.0.1", port), 0u);
  device.accept();
  uint32_t n = 99;
  auto start = clock::now();
  EXPECT_EQ(ulSOLVANSocket_WaitData(client.h, 1, 30, &n), 0u);  // nothing comes
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(within(start, 25));

  // Not woken by the first piece when more is asked for.
  device.send("he");
  device.send("llo");
  start = clock::now();
  EXPECT_EQ(ulSOLVANSocket_WaitData(client.h, 5, 5000, &n), 0u);
  EXPECT_EQ(n, 5u);
  EXPECT_TRUE(within(start, 4000));
  EXPECT_EQ(readData(client.h, 5), "hello");

  device.reset();
  start = clock::now();
  EXPECT_EQ(ulSOLVANSocket_WaitData(client.h, 100, 5000, &n), 0x8500000u);
  EXPECT_EQ(errorText(), "127.0.0.1: Connection lost");
  EXPECT_TRUE(within(start, 4000));

  // A server closed by another thread ends a wait for its first client.
  TSocket server;
  ASSERT_EQ(ulSOLVANSocket_OpenServer(server.h, 0), 0u);
  uint32_t waited = 0;
  std::atomic<bool> entering{false};
  start = clock::now();
  std::thread reader([&] {
    uint32_t count = 0;
    entering = true;
    waited = ulSOLVANSocket_WaitData(server.h, 1, 5000, &count);
    vError_Delete();
  });
  ASSERT_TRUE(eventually([&] { return entering.load(); }));
  EXPECT_EQ(ulSOLVANSocket_CloseServer(server.h), 0u);
  reader.join();
  EXPECT_EQ(waited, 0x5100000u);
  EXPECT_TRUE(within(start, 4000));
}

}  // namespace

// 100 MB through the socket device on loopback against plain recv of the same bytes, and
// the byte ring against memcpy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "CPortRingBuffer.h"
#include "qvinterface.h"
#include "qvutils_ini.h"

namespace {

constexpr size_t kTotal = 100u << 20;

int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return fd;
}

void sendAll(int fd, const std::vector<char>& chunk) {
  for (size_t sent = 0; sent < kTotal;) {
    const ssize_t r = ::send(fd, chunk.data(), std::min(chunk.size(), kTotal - sent), MSG_NOSIGNAL);
    if (r <= 0) return;
    sent += size_t(r);
  }
}

// Arg 0: the reader polls HaveData (yielding while the ring is empty); 1: it waits for
// bytes with WaitData.
void BM_SocketDevice(benchmark::State& state) {
  const bool wait = state.range(0) != 0;
  std::vector<char> chunk(1 << 20, 'x');
  std::vector<uint8_t> out(1 << 20);
  for (auto _ : state) {
    void* h = nullptr;
    ulSOLVANSocket_CreateHandle(&h);
    ulSOLVANSocket_OpenServer(h, 0);
    uint32_t port = 0;
    ulSOLVANSocket_GetPort(h, &port);
    const int fd = connectTo(uint16_t(port));
    std::thread sender([&] { sendAll(fd, chunk); });
    size_t got = 0;
    while (got < kTotal) {
      uint32_t n = 0;
      const uint32_t r = wait ? ulSOLVANSocket_WaitData(h, 1, 1000, &n) : ulSOLVANSocket_HaveData(h, &n);
      if (r != 0 || n == 0) {
        if (r != 0) vError_Delete();
        std::this_thread::yield();
        continue;
      }
      n = std::min<uint32_t>(n, uint32_t(out.size()));
      ulSOLVANSocket_ReadData(h, n, out.data());
      got += n;
    }
    sender.join();
    ::close(fd);
    ulSOLVANSocket_DeleteHandle(&h);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_SocketDevice)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRecv(benchmark::State& state) {
  std::vector<char> chunk(1 << 20, 'x');
  std::vector<char> out(1 << 20);
  for (auto _ : state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const int fd = connectTo(ntohs(a.sin_port));
    const int peer = ::accept(listener, nullptr, nullptr);
    std::thread sender([&] { sendAll(fd, chunk); });
    for (size_t got = 0; got < kTotal;) {
      const ssize_t r = ::recv(peer, out.data(), out.size(), 0);
      if (r <= 0) break;
      got += size_t(r);
    }
    sender.join();
    ::close(fd);
    ::close(peer);
    ::close(listener);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTotal));
}
BENCHMARK(BM_PlainRecv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RingAppendTake(benchmark::State& state) {
  const int32_t block = int32_t(state.range(0));
  CPortRingBuffer ring(65535);
  std::vector<uint8_t> in(static_cast<size_t>(block), 7);
  std::vector<uint8_t> out(static_cast<size_t>(block));
  for (auto _ : state) {
    ring.Append(in.data(), block);
    benchmark::DoNotOptimize(ring.Take(out.data(), block));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * block);
}
BENCHMARK(BM_RingAppendTake)->Arg(64)->Arg(4096)->Arg(16384);

void BM_Memcpy(benchmark::State& state) {
  const size_t block = size_t(state.range(0));
  std::vector<uint8_t> in(block, 7), mid(block), out(block);
  for (auto _ : state) {
    std::memcpy(mid.data(), in.data(), block);
    std::memcpy(out.data(), mid.data(), block);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block));
}
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(4096)->Arg(16384);

}  // namespace

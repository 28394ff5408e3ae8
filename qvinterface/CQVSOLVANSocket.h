// A TCP/IPv4 byte stream to a device, as a server that accepts one client or as a client.
// A receive thread, running while the object has a role, receives straight into a 5 MB
// ring, never more than fits (TCP holds the rest); readers may wait for bytes instead of
// polling. Closing shuts the sockets down and joins the thread before they are closed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CPortRingBuffer.h"

class CQVSOLVANSocket {
 public:
  static constexpr uint32_t kRingBytes = 0x500000;
  static constexpr uint32_t kReceiveChunk = 0x100000;
  static constexpr uint32_t kSocketError = 0x8500000;
  static constexpr uint32_t kStateError = 0x5100000;
  static constexpr uint32_t kUsageError = 0x9000000;

  enum : uint32_t { kStateOpen = 0, kStatePeerGone = 1, kStateCreated = 2 };

  struct TError {
    uint32_t code = 0;
    std::string function;
    std::u16string message;
  };

  CQVSOLVANSocket();
  ~CQVSOLVANSocket();
  CQVSOLVANSocket(const CQVSOLVANSocket&) = delete;
  CQVSOLVANSocket& operator=(const CQVSOLVANSocket&) = delete;

  // Each returns 0 or the failure (code and texts) for the caller to register.
  TError OpenServer(uint16_t port);
  TError OpenClient(const std::string& address, uint16_t port);
  TError CloseServer();
  TError CloseClient();
  void CloseConnection();
  TError Write(const uint8_t* data, uint32_t length);
  TError HaveData(uint32_t* count);
  // HaveData after waiting up to timeoutMs until at least minimum bytes (1 for 0, at most
  // the ring) are buffered, the peer is gone, a failure is recorded or the object closes.
  TError WaitData(uint32_t minimum, uint32_t timeoutMs, uint32_t* count);
  TError ReadData(uint8_t* buffer, uint32_t count);
  TError ClearData();
  // Local address text, MAC text (" %02X" a byte), adapter number, description, name. The
  // address is given also when no adapter with a hardware address carries it.
  TError SocketInfo(std::string& address, std::string& mac, uint32_t& adapter, std::string& description,
                    std::string& name);
  uint32_t State() const { return state_.load(); }
  TError NumberClients(uint32_t* count);
  // Reads and clears the failure the receive thread recorded.
  TError TakeLastError();
  // The bound port (after OpenServer with port 0, the one the system chose).
  uint16_t BoundPort() const;
  // The peer text composed messages begin with.
  static std::u16string Widen(const std::string& s);
  // The peer an accepted client came from ("" when none).
  std::string AcceptedPeer() const;

 private:
  TError fail(uint32_t code, const char* function, const std::string& message, bool composed = false) const;
  TError pendingError();
  void startThread();
  void stopThread();
  void receiveLoop();
  // One receive step; false when the connection ended.
  bool receiveFrom(int fd);
  void dropClientLocked(uint32_t state);
  // Wakes the receive thread waiting for room in a full ring.
  void roomFreed();
  // Wakes readers waiting for bytes (or for the end of the wait).
  void dataArrived();
  // Under lock_, after a role ended or the client was dropped: waiting readers return.
  void connectionEnded();

  mutable std::mutex lock_;
  bool server_ = false, client_ = false;
  int fd_ = -1, clientFd_ = -1;
  std::string peerText_ = "No Client";
  std::string acceptedPeer_;
  uint16_t port_ = 0;
  std::atomic<uint32_t> state_{kStateCreated};
  TError lastError_;  // set by the receive thread, under lock_
  std::atomic<bool> errorPending_{false};
  CPortRingBuffer ring_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex roomLock_;
  std::condition_variable roomCv_;
  std::mutex dataLock_;
  std::condition_variable dataCv_;
  // Counts ended roles and dropped clients (changed under lock_), so waiting readers return.
  std::atomic<uint32_t> connectionsEnded_{0};
};

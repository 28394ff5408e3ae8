/*
 * Carries bytes between callers and one UART of an interface board. Write only queues bytes; the
 * thread begun by Start takes them from the ring in small portions and sends them by DMA, while
 * Read hands out what the board has already put into the receive ring. Start has to come first,
 * since it fetches the board that the register accesses go through, and Stop must run before
 * another Start.
 */
#include "CMorlanSerialPort.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

#include "CPLXInterfaceBasic.h"
#include "qvinterface.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace {

void pauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// An unknown rate is not refused: 4800 gets 27 as well, while BaudRate() reports the number asked
// for.
uint32_t divisor(uint32_t baud) {
  switch (baud) {
    case 9600: return 325;
    case 19200: return 162;
    case 38400: return 81;
    case 57600: return 54;
    default: return 27;  // 115200 and any other rate
  }
}

}  // namespace

CMorlanSerialPort::CMorlanSerialPort(const std::u16string& name) : CPortTransfer(kBufferSize), name_(name) {
  valid_ = name_.compare(0, 3, u"MLS") == 0;
  for (int n = 1; n <= 10; ++n) {
    std::u16string candidate = u"MLS";
    for (char c : std::to_string(n)) candidate += char16_t(c);
    if (candidate != name_) continue;
    // Two channels share a board: MLS4 gives board (4 - 1) / 2 = 1 and source 3 % 2 = 1.
    boardIndex_ = (n - 1) / 2;
    source_ = uint32_t((n - 1) % 2);
    block_ = CPLXInterfaceBasic::kUartBlock[source_];
  }
}

CMorlanSerialPort::~CMorlanSerialPort() {
  // The order matters: the thread uses board_, so it ends first, and the board must let go of
  // receive_ before this object and its ring disappear.
  Stop();
  if (board_) board_->ReleaseRing(source_, &receive_);
  if (boardHandle_) ulQVPlx_DeleteHandle(&boardHandle_);
  if (event_ >= 0) ::close(event_);
}

uint32_t CMorlanSerialPort::writeRegister(uint32_t offset, uint32_t value) {
  return board_->WriteLocal(block_ + offset, value);
}

uint32_t CMorlanSerialPort::Start() {
  if (!valid_) return ulError_Register2(0x9000000, __func__, __LINE__, u"%s", u"uart not valid");
  if (!boardHandle_) {
    // The channel holds one reference of its board until it is deleted.
    if (ulQVPlx_CreateHandle(&boardHandle_, 0, uint32_t(boardIndex_), nullptr))
      return ulError_Trace2(__func__, __LINE__, u"%s", u"get board");
    board_ = pQVPlxBoard(boardHandle_);
  }
  // Set before SetBaudRate, which refuses a closed channel.
  started_ = true;
  if (event_ < 0) event_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // A restart finds its source still registered; that error is of no interest.
  if (ulQVPlx_InitEvent(boardHandle_, source_, event_, &receive_)) vError_Delete();
  if (SetBaudRate(115200)) return ulError_Trace2(__func__, __LINE__, u"%s", u"set baud rate");
  // A thread that has not been joined, even one that has already ended, blocks a second start
  // until Stop has run.
  if (!started_ || thread_.joinable())
    return ulError_Register2(0x9000000, __func__, __LINE__, u"%s", u"start serial thread");
  threadRunning_ = true;
  thread_ = std::thread([this] {
    while (WaitEvent(1) != 0) {
    }
    threadRunning_ = false;
  });
  pauseMs(10);
  if (writeRegister(8, 0x86) || writeRegister(4, 1)) return ulError_Trace2(__func__, __LINE__, u"%s", u"init uart");
  return 0;
}

// Clearing the flag makes the next WaitEvent return 0, which ends the loop. The board handle and
// bytes still queued stay for the next Start.
void CMorlanSerialPort::Stop() {
  started_ = false;
  if (thread_.joinable()) thread_.join();
}

uint32_t CMorlanSerialPort::SetBaudRate(uint32_t baud) {
  if (!started_ || !board_) return ulError_Register2(0x9000000, __func__, __LINE__, u"%s", u"driver closed");
  baud_ = baud;
  const uint32_t d = divisor(baud);
  // While 0x83 stands in this register, offsets 0 and 4 take the divisor instead of data and
  // interrupt enable, as on a 16550; the final 0x03 switches them back. For 9600 the divisor 325
  // goes out as 1 and 0x45.
  if (const uint32_t e = writeRegister(0xC, 0x83)) return e;
  if (const uint32_t e = writeRegister(4, d >> 8)) return e;
  if (const uint32_t e = writeRegister(0, d & 0xFF)) return e;
  return writeRegister(0xC, 0x03);
}

uint32_t CMorlanSerialPort::WaitEvent(int32_t /*wait*/) {
  uint32_t failure = 0;
  ulQVPlx_GetDMAFailure(nullptr, &failure);
  // A recorded DMA failure ends the thread as well as Stop does.
  if (!started_ || failure) return 0;
  sendStep();
  return 1;
}

void CMorlanSerialPort::sendStep() {
  if (transmit_.Buffered() == 0 || !started_) {
    // Keeps the polling thread from spinning while there is nothing to send.
    pauseMs(10);
    return;
  }
  uint32_t lsr = 0;
  if (board_->ReadLocal(block_ + 0x14, &lsr)) {
    vError_Delete();
    return;
  }
  if (!(lsr & 0x20)) {
    pauseMs(1);  // the holding register is still full
    return;
  }
  uint8_t bytes[15];
  const int32_t n = transmit_.Take(bytes, 15);
  uint32_t words[15];
  // Each byte travels in a 32-bit word of its own, as the transfer writes words to one fixed
  // address; 15 bytes make a count of 60.
  for (int32_t i = 0; i < n; ++i) words[i] = bytes[i];
  if (n > 0 && board_->DmaConstant(words, block_, uint32_t(n) * 4, 0)) vError_Delete();
}

int32_t CMorlanSerialPort::Read(uint8_t* buffer, int32_t count, uint8_t /*all*/) {
  // With or without the all flag only buffered bytes are returned; nothing waits.
  if (count <= 0) return 0;
  return receive_.Take(buffer, count);
}

int32_t CMorlanSerialPort::Write(const uint8_t* buffer, int32_t count, int32_t /*flag*/) {
  // All or nothing: a block is queued whole or refused with 0, and a block exactly as large as the
  // free space is refused too.
  if (count <= 0 || count >= transmit_.Free()) return 0;
  return transmit_.Append(buffer, count);
}

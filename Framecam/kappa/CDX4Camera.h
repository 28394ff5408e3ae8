// The camera object of a Kappa DX4 camera instance.
//
// Keeps a mirror of the head's 50 registers in the property DX4_REGISTER (through a
// hardware-register container made at hardware initialisation), reads and writes each
// register over the serial control channel in protocol version 2 or 3, turns integration
// times into the head's time base and counter, and moves the filter wheel on the
// camera-control lines. Until the connector hands over the serial channel every register
// write only updates the mirror; ulInitRegisters then sends the mirror to the head.
//
// Register operations hold the serial link's lock, so the filter-wheel thread and callers
// never interleave frames. The wheel thread is joined in ExitHardware and the destructor.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "CBasisCamera.h"
#include "KappaSerialControlInterface.h"

namespace framecam {

class CDX4Camera : public CBasisCamera {
 public:
  static constexpr uint32_t kRegisterCount = 50;

  explicit CDX4Camera(QVDATAHANDLE* container);
  ~CDX4Camera() override;

  uint32_t ulGetParameter(const char* name, void* value, int32_t* type, int32_t* count) override;
  uint32_t ulSetParameter(const char* name, const void* value, uint32_t* handled) override;
  uint32_t ulSetBinning(uint32_t horizontal, uint32_t vertical) override;
  uint32_t ulSetGain(uint32_t gain) override;
  uint32_t ulSetOffset(uint32_t offset) override;
  uint32_t ulSetIntegrationTime(double seconds) override;
  uint32_t ulSetNormalIntegrationTime(double seconds) override;
  uint32_t ulSetIntegrationMode(uint32_t mode) override;
  uint32_t ulSupplementProperties() override;
  uint32_t ulSetDefaults() override;
  uint32_t ulOpen() override;
  // Builds the register container and fills the mirror (standard values, gain, register
  // definition file, "DirectRegister%X" keys). Optional key "TIMEOUT_FILTERWHEEL" (ms) of
  // the ini's "CameraLink" section lowers the wheel's 5000 ms.
  uint32_t ulInitHardware(QVINIHANDLE ini, const char* section) override;
  // Joins a running filter-wheel thread, then the base.
  uint32_t ExitHardware() override;
  uint32_t ulClose() override;
  uint32_t ulSetToStandard() override;
  uint32_t ulReadIniFile(QVINIHANDLE ini, const char* section) override;
  uint32_t ulWriteIniFile(QVINIHANDLE ini, const char* section) override;
  uint32_t ulGrab(QVIMAGEHANDLE image, uint32_t wait) override;

  // Not owned; null: no camera traffic.
  virtual uint32_t ulSetSerialInterface(KappaSerialControlInterface* serial);
  // Synchronous move; a non-zero position without a wheel fails with 0x5100000
  // "No wheel available" (position 0 succeeds).
  virtual uint32_t ulSetFilterWheelPosition(uint32_t position);
  // Starts the wheel thread (nothing when one runs).
  virtual uint32_t ulStartFilterWheel(uint32_t position);
  // Waits, bounded, for the wheel thread's move (0x9000000 on time-out).
  virtual uint32_t ulWaitForFilterWheel(uint32_t position);
  // Ping, start-up sequence and the mirror sent to the head.
  virtual uint32_t ulInitRegisters();
  virtual uint32_t ulWritePhysicalRegister(uint32_t index, uint32_t value);
  virtual uint32_t ulReadPhysicalRegister(uint32_t index, uint32_t* value);
  virtual uint32_t ulDoServiceCommand(uint32_t, uint32_t);

  // One register by index (0 to 49).
  uint32_t _ulWriteRegister(uint32_t index, uint32_t value);
  uint32_t _ulReadRegister(uint32_t index, uint32_t* value);
  // Writes mode, time base and counter for a time; returns the time the head integrates.
  double _ulSetIntegrationRegs(double seconds);
  uint32_t _ulCalcTimingRegs(double* seconds, uint32_t* timeBase, uint32_t* counter);
  uint32_t _ulSetExposureSequence(uint32_t code);
  uint32_t ulSetTriggerMode(uint32_t flag, double timeoutSeconds);

  KappaSerialControlInterface* pGetSerialInterface() const { return mSerial; }
  // The protocol version the last ping of any DX4 camera found (0 before).
  static int32_t lGetProtocolVersion();
  uint32_t ulGetIntegrationModeField() const { return mIntegrationMode; }

 private:
  struct TRegisters;
  struct TWheelBlock {
    KappaSerialControlInterface* serial = nullptr;
    std::atomic<uint32_t> target{0xFFFF};
    std::atomic<uint32_t> current{0xFFFF};
    uint32_t* startFlag = nullptr;  // value of START_FILTER_WHEEL
    uint32_t* position = nullptr;   // value of FILTER_WHEEL_POS
  };

  uint32_t ulMirrorWrite(uint32_t index, uint32_t value, bool exchange);
  uint32_t ulMirrorRead(uint32_t index, uint32_t* value);
  uint32_t ulWriteToHead(uint32_t index, uint32_t value, uint32_t* stored);
  uint32_t ulReadFromHead(uint32_t index, uint32_t* value);
  uint32_t ulPing(uint32_t* version, bool startUp);
  uint32_t ulExpect(const uint8_t* body, uint32_t length, uint32_t replyLength, uint8_t a, uint8_t b,
                    const char* text, uint8_t* reply);
  uint32_t ulCheckWheelPosition(uint32_t position, const char* function);
  uint32_t ulMoveWheel(uint32_t from, uint32_t to, bool thread);
  uint32_t ulPulse(bool home, bool thread);
  // Joins the wheel thread; stop: its sleeps and remaining pulses end at once.
  void vJoinWheel(bool stop);
  void vWheelThread();
  void vSettleWheelBlock(uint32_t position);

  std::unique_ptr<TRegisters> mRegisters;
  KappaSerialControlInterface* mSerial = nullptr;
  uint32_t mIntegrationMode = 2;
  double mStdTransferTime = 0.066647;
  double mBinningTransferTime = 0.03936;
  uint32_t mWheelTimeoutMs = 5000;
  TWheelBlock mWheel;
  std::thread mWheelThread;
  std::mutex mWheelMutex;
  std::condition_variable mWheelDone;
  std::atomic<bool> mWheelStop{false};
};

}  // namespace framecam

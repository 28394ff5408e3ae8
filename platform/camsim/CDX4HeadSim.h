// A simulated Kappa DX4 camera head on the far end of a Camera Link serial port.
//
// The head owns a pseudo-terminal: the simulated vendor serial library (libclsersim.so)
// opens its slave path as a port (sPortPath(), for the library's "Port<n>" key), and the
// head answers on the master side, from its own thread, every framed message the driver
// sends: ping (version 2 or 3), soft reset, adjust mode, camera number and revisions,
// integration mode/basic/counter, binning, temperatures, status, the table messages, PLD
// and AFE registers (kept in memory), cooling, exposure sequences. Unknown messages get
// the error reply "not available".
//
// The filter wheel: vSetControlLines is what the frame grabber's side calls when the
// camera-control lines change; a rising step (bit 2) or home (bit 3) line makes the
// IO port's bit 0 read 1 ("moving") for movingMs, and moves the simulated wheel.
//
// Every frame in either direction is logged. Faults for the next replies: a corrupted
// checksum, a dropped reply, a bad length byte.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

using TBytes = std::vector<uint8_t>;

struct TFrame {
  bool fromHost;  // true: the driver sent it; false: the head's reply
  TBytes frame;   // as on the wire
  TBytes body;    // without header, stuffing and checksum
};

class CDX4HeadSim {
 public:
  struct TOptions {
    int protocolVersion = 3;        // the ping's answer (2 or 3)
    uint32_t movingMs = 30;         // the wheel reports "moving" this long after a pulse
    std::string cameraNumber = "DX4SIM0042";
    uint32_t wheelPositions = 6;    // the wheel's positions, 0 = home
  };

  CDX4HeadSim();
  explicit CDX4HeadSim(TOptions options);
  // Stops and joins the head's thread, closes the pseudo-terminal.
  ~CDX4HeadSim();
  CDX4HeadSim(const CDX4HeadSim&) = delete;
  CDX4HeadSim& operator=(const CDX4HeadSim&) = delete;

  // The slave path that a vendor serial library opens as the port.
  const std::string& sPortPath() const { return mPortPath; }
  // The ini text of the simulated vendor library's section (QV_CLSER_SIM_CONFIG) with
  // this head as its only port.
  std::string sVendorConfig(const std::string& library = "libclsersim.so",
                            const std::string& manufacturer = "Simulated Vendor",
                            const std::string& identifier = "SIM0") const;

  void vSetProtocolVersion(int version);
  // Faults of the next n replies (each fault kind counts down on its own).
  void vCorruptChecksums(int n);
  void vDropReplies(int n);
  void vBadLengthBytes(int n, uint8_t lengthByte = 0x01);

  // Camera-control lines as the frame grabber sets them: bit 0 CC1, bit 2 CC3 (the
  // wheel's step line), bit 3 CC4 (its home line).
  void vSetControlLines(uint8_t lines);
  uint8_t ucControlLines() const { return mLines.load(); }
  bool bMoving() const;
  uint32_t ulWheelPosition() const { return mWheelPosition.load(); }
  uint32_t ulStepPulses() const { return mStepPulses.load(); }
  uint32_t ulHomePulses() const { return mHomePulses.load(); }

  // Registers as the head holds them.
  uint32_t ulPld(uint32_t address) const;
  uint32_t ulAfe(uint32_t address) const;
  void vSetTemperatures(uint8_t pcb, uint8_t ccd);

  std::vector<TFrame> log() const;
  // The bodies the driver sent, in order.
  std::vector<TBytes> hostBodies() const;
  void vClearLog();
  // Waits (bounded) until the driver has sent at least n frames since the last clear.
  bool bWaitForHostFrames(size_t n, std::chrono::milliseconds limit) const;
  // Each logged frame is also handed to this (the manual-run program prints them).
  void vSetFrameListener(std::function<void(const TFrame&)> listener);

  static std::string sHex(const TBytes& bytes);  // "55 33 06 ..."

 private:
  void vRun();
  void vHandle(const TBytes& frame, const TBytes& body);
  TBytes answer(const TBytes& body);
  void vSend(const TBytes& body);
  void vLog(TFrame frame);

  TOptions mOptions;
  int mMaster = -1;
  int mSlave = -1;
  std::string mPortPath;
  std::thread mThread;
  std::atomic<bool> mStop{false};

  mutable std::mutex mMutex;
  mutable std::condition_variable mLogged;
  std::vector<TFrame> mLog;
  std::function<void(const TFrame&)> mListener;
  int mCorrupt = 0;
  int mDrop = 0;
  int mBadLength = 0;
  uint8_t mBadLengthByte = 1;
  std::map<uint32_t, uint32_t> mPld;
  std::map<uint32_t, uint32_t> mAfe;
  std::map<uint32_t, uint32_t> mTable;  // table-message values by (group << 8 | set command)
  uint8_t mIntMode = 2, mIntBasic = 0, mHBin = 1, mVBin = 1, mPcbTemp = 31, mCcdTemp = 12;
  uint32_t mIntCounter = 0;
  uint8_t mCooling = 0, mSlowScan = 0, mSequMode = 0, mHires = 0, mAdjust = 0;

  std::atomic<int> mVersion{3};
  std::atomic<uint8_t> mLines{0};
  std::atomic<int64_t> mMovingUntilMs{0};
  std::atomic<uint32_t> mWheelPosition{0};
  std::atomic<uint32_t> mStepPulses{0};
  std::atomic<uint32_t> mHomePulses{0};
};

}  // namespace camsim

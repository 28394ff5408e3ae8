// The part of the Sapera LT class library that the camera driver uses, as a simulated
// frame grabber: an acquisition configured by a small ini file of ours, a ring of
// buffers, and a transfer that fills them from its own thread and calls back for every
// frame. Test controls of the simulated board are in SapSim.h.
//
// Configuration file (the acquisition's file name), section "Acquisition":
//   Width, Height (pixels), BytesPerPixel (1 or 2), FramePeriodMs. With a period, each
//   frame goes to the next empty buffer and is lost when all are full; with 0, a frame
//   follows without pause as soon as the previous one has been taken (emptied).
// Every frame carries a test pattern, value (x + 3y) cut to 8 or 12 bits, and its frame
// number (1, 2, ...) as a 32-bit little-endian number in its first four bytes.
#pragma once

#include <cstdint>
#include <memory>

#define SAPERA_API __attribute__((visibility("default")))

class SAPERA_API SapLocation {
 public:
  SapLocation();
  explicit SapLocation(const char* serverName, int resourceIndex = 0);
  explicit SapLocation(int serverIndex, int resourceIndex = 0);
  const char* GetServerName() const { return mServer; }
  int GetServerIndex() const { return mServerIndex; }
  int GetResourceIndex() const { return mResourceIndex; }

 private:
  char mServer[64] = {};
  int mServerIndex = 0;
  int mResourceIndex = 0;
};

class SAPERA_API SapManager {
 public:
  using SapManCallback = void (*)(void* context);
  // Returns the board's camera control lines to 0.
  static bool ResetServer(const SapLocation& location, bool wait = true, SapManCallback callback = nullptr,
                          void* context = nullptr);
};

// A source or destination of a transfer.
class SAPERA_API SapXferNode {
 public:
  virtual ~SapXferNode();
  virtual bool Create() = 0;
  virtual bool Destroy() = 0;
  // The frame geometry (0 before Create).
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual int GetBytesPerPixel() const = 0;
};

class SAPERA_API SapAcquisition : public SapXferNode {
 public:
  using EventType = int;
  using SapAcqCallback = void (*)(void* info);
  // The camera control lines: records of a 32-byte name and a 32-bit value, 1152 bytes
  // ("CC3", "CC4", "CC1", "CC2", then empty records).
  static constexpr int kParamControlLines = 0x490480;
  static constexpr int kControlLinesSize = 1152;

  SapAcquisition(const SapLocation& location, const char* configFile, EventType eventType = 0,
                 SapAcqCallback callback = nullptr, void* context = nullptr);
  ~SapAcquisition() override;
  // Reads the configuration file; fails when it is missing or its geometry is bad.
  bool Create() override;
  bool Destroy() override;
  int GetWidth() const override;
  int GetHeight() const override;
  int GetBytesPerPixel() const override;
  double GetFramePeriodMs() const;
  // Only the control-line parameter is known; others and calls before Create fail.
  bool GetParameter(int parameter, void* value) const;
  bool SetParameter(int parameter, const void* value, bool updateNow = true);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

class SAPERA_API SapBuffer : public SapXferNode {
 public:
  using Type = int;
  static constexpr Type TypeDefault = 0;
  using State = uint32_t;
  static constexpr State StateEmpty = 0;
  static constexpr State StateFull = 1;
  static constexpr State StateOverflow = 0x40000000;

  SapBuffer(int count, SapXferNode* source, Type type = TypeDefault, const SapLocation& location = SapLocation());
  ~SapBuffer() override;
  // Needs a created source; allocates the buffers with the source's geometry, all empty.
  bool Create() override;
  bool Destroy() override;
  int GetWidth() const override;
  int GetHeight() const override;
  int GetBytesPerPixel() const override;
  int GetCount() const;
  // The buffer the transfer filled last (count - 1 before the first frame).
  int GetIndex() const;
  bool GetState(State* state) const;  // of the current buffer
  bool GetState(int index, State* state) const;
  bool SetState(int index, State state);
  bool GetAddress(int index, void** address) const;
  // Microseconds of the board's counter when the frame arrived (wraps after 0x7FFFFFFF).
  bool GetCounterStamp(int index, int* stamp) const;

 private:
  friend class SapTransfer;
  struct Impl;
  std::shared_ptr<Impl> d;
};

class SAPERA_API SapXferCallbackInfo {
 public:
  SapXferCallbackInfo(void* context, int eventCount) : mContext(context), mEventCount(eventCount) {}
  void* GetContext() const { return mContext; }
  int GetEventCount() const { return mEventCount; }

 private:
  void* mContext;
  int mEventCount;
};
using SapXferCallback = void (*)(SapXferCallbackInfo* info);

class SAPERA_API SapXferPair {
 public:
  SapXferPair(SapXferNode* source, SapXferNode* destination, bool registerCallback = true);
  bool SetCounterStampTimeBase(int timeBase);
  SapXferNode* GetSource() const { return mSource; }
  SapXferNode* GetDestination() const { return mDestination; }
  bool IsCallbackRegistered() const { return mCallback; }

 private:
  SapXferNode* mSource;
  SapXferNode* mDestination;
  bool mCallback;
  int mTimeBase = 0;
};

class SAPERA_API SapTransfer {
 public:
  SapTransfer(SapXferCallback callback = nullptr, void* context = nullptr,
              const SapLocation& location = SapLocation());
  ~SapTransfer();
  SapTransfer(const SapTransfer&) = delete;
  SapTransfer& operator=(const SapTransfer&) = delete;
  // One pair: an acquisition into a buffer.
  bool AddPair(const SapXferPair& pair);
  // Needs the pair's nodes created.
  bool Create();
  // Stops the transfer thread and forgets the nodes. Destroy of an object not created succeeds.
  bool Destroy();
  // resetIndex: the next frame goes to buffer 0, and every buffer is emptied.
  bool Init(bool resetIndex = true);
  // Starts the transfer thread: continuous frames, or count frames.
  bool Grab();
  bool Snap(int count = 1);
  // Freeze and Abort both stop the thread; a frame being delivered is completed.
  bool Freeze();
  bool Abort();
  bool Wait(int timeoutMs);
  bool IsGrabbing() const;
  // Off: a full buffer stays full until SetState empties it (the only mode simulated
  // faithfully; on, the transfer empties a buffer again after the callback).
  bool SetAutoEmpty(bool autoEmpty);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

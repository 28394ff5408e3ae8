/*
 * Simulates the frame grabber on one process-wide board whose mutex guards the buffer states, the
 * transfer flags and the test controls. The nodes are created in the order of the data: the
 * acquisition reads geometry and period from its file, the buffer takes the geometry over and
 * prepares the frames, and the transfer connects both. Grab or Snap then starts a thread that
 * picks a buffer, stamps and numbers it, marks it and calls back without the lock. Consumers hand
 * buffers back through SetState, which wakes that thread through the board's condition variable.
 * Control lines take a separate way, from SetParameter to the log and the hook.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "QVMemIniFile.h"
#include "SapClassBasic.h"
#include "SapSim.h"

namespace {

using Clock = std::chrono::steady_clock;
// The position in this table is the bit number in the line mask, so the order must match the one
// documented for TControlLineHook.
constexpr const char* kLineNames[4] = {"CC1", "CC2", "CC3", "CC4"};

// The simulated board: one lock for everything on it, one condition for every wait.
struct Board {
  // Not recursive: code that holds it must not call a buffer, transfer or control function that
  // locks it again.
  std::mutex m;
  std::condition_variable cv;
  bool paused = false;
  // One entry is used up per delivered frame; lost frames take none.
  std::deque<int32_t> stamps;
  // One-shot: the next delivered frame clears it.
  bool overflow = false;
  uint32_t lines = 0;
  std::vector<uint32_t> log;
  std::vector<uint8_t> parameter;
  uint64_t delivered = 0;
  uint64_t lost = 0;
  std::mutex hookMutex;  // held while the hook runs
  sapsim::TControlLineHook hook = nullptr;
  void* hookContext = nullptr;
};

// The function-local static is built on first use, and the language makes that initialisation
// thread-safe.
Board& board() {
  static Board b;
  return b;
}

// The control lines named in the parameter's records.
uint32_t linesOf(const uint8_t* parameter) {
  uint32_t lines = 0;
  // A record is 36 bytes, a 32-byte name and a 4-byte value, so 1152 bytes hold 32 of them. With
  // nonzero values for CC1 and CC3 the result is 1 | 4 = 5, wherever their records stand.
  for (int r = 0; r + 36 <= SapAcquisition::kControlLinesSize; r += 36) {
    // The extra byte keeps the name terminated for strcmp even when all 32 bytes are used.
    char name[33] = {};
    std::memcpy(name, parameter + r, 32);
    uint32_t value = 0;
    std::memcpy(&value, parameter + r + 32, 4);
    for (int bit = 0; bit < 4; ++bit)
      if (std::strcmp(name, kLineNames[bit]) == 0 && value) lines |= 1u << bit;
  }
  return lines;
}

}  // namespace

// ---- location and manager

SapLocation::SapLocation() = default;
SapLocation::SapLocation(const char* serverName, int resourceIndex) : mResourceIndex(resourceIndex) {
  // mServer starts zeroed and its last byte is never written, so a name longer than 63 characters
  // is cut but still terminated.
  if (serverName) std::strncpy(mServer, serverName, sizeof mServer - 1);
}
SapLocation::SapLocation(int serverIndex, int resourceIndex) : mServerIndex(serverIndex), mResourceIndex(resourceIndex) {}

bool SapManager::ResetServer(const SapLocation&, bool, SapManCallback, void*) {
  std::lock_guard lock(board().m);
  board().lines = 0;
  return true;
}

SapXferNode::~SapXferNode() = default;

// ---- acquisition

struct SapAcquisition::Impl {
  std::string file;
  bool created = false;
  int width = 0, height = 0, bytes = 0;
  double periodMs = 0;
  uint8_t parameter[kControlLinesSize] = {};
};

SapAcquisition::SapAcquisition(const SapLocation&, const char* configFile, EventType, SapAcqCallback, void*)
    : d(std::make_unique<Impl>()) {
  d->file = configFile ? configFile : "";
}

SapAcquisition::~SapAcquisition() = default;

// Anything thrown while reading becomes a plain false. Width and Height default to 0 and so must
// be present, while a missing BytesPerPixel means 1 and a missing period means 0, the mode without
// pause.
bool SapAcquisition::Create() {
  if (d->created || d->file.empty()) return false;
  QVMemIniFile ini;
  try {
    ini.vReadFromIniFile(d->file);
  } catch (...) {
    return false;
  }
  d->width = ini.iReadInteger("Acquisition", "Width", 0);
  d->height = ini.iReadInteger("Acquisition", "Height", 0);
  d->bytes = ini.iReadInteger("Acquisition", "BytesPerPixel", 1);
  d->periodMs = ini.dReadFloat("Acquisition", "FramePeriodMs", 0);
  if (d->width <= 0 || d->height <= 0 || (d->bytes != 1 && d->bytes != 2) || d->periodMs < 0) return false;
  std::memset(d->parameter, 0, sizeof d->parameter);
  const char* names[4] = {"CC3", "CC4", "CC1", "CC2"};
  // Only the three letters are copied; the memset before it supplies the terminator and the zero
  // values. The records start at offsets 0, 36, 72 and 108.
  for (int r = 0; r < 4; ++r) std::memcpy(d->parameter + 36 * r, names[r], 3);
  d->created = true;
  return true;
}

bool SapAcquisition::Destroy() {
  if (!d->created) return true;
  d->created = false;
  d->width = d->height = 0;
  return true;
}

int SapAcquisition::GetWidth() const { return d->width; }
int SapAcquisition::GetHeight() const { return d->height; }
// Returns 0 unless created; SapBuffer::Create and SapTransfer::Create rely on this to recognise a
// node that is not ready.
int SapAcquisition::GetBytesPerPixel() const { return d->created ? d->bytes : 0; }
double SapAcquisition::GetFramePeriodMs() const { return d->periodMs; }

bool SapAcquisition::GetParameter(int parameter, void* value) const {
  if (!d->created || parameter != kParamControlLines || !value) return false;
  std::memcpy(value, d->parameter, sizeof d->parameter);
  return true;
}

// The raw bytes are stored on every successful call, but the log and the hook see only a real
// change of the decoded lines. The comparison is with the board's lines, not with this object's
// previous parameter.
bool SapAcquisition::SetParameter(int parameter, const void* value, bool) {
  if (!d->created || parameter != kParamControlLines || !value) return false;
  std::memcpy(d->parameter, value, sizeof d->parameter);
  const uint32_t lines = linesOf(d->parameter);
  Board& b = board();
  {
    std::lock_guard lock(b.m);
    b.parameter.assign(d->parameter, d->parameter + sizeof d->parameter);
    if (lines == b.lines) return true;
    b.lines = lines;
    b.log.push_back(lines);
  }
  // The board lock is released by now, so a slow hook does not hold up frame delivery; hookMutex
  // alone keeps the hook from being replaced while it runs.
  std::lock_guard hookLock(b.hookMutex);
  if (b.hook) b.hook(b.hookContext, lines);
  return true;
}

// ---- buffer

struct SapBuffer::Impl {
  int count = 0;
  SapXferNode* source = nullptr;
  bool created = false;
  int width = 0, height = 0, bytes = 0;
  std::vector<std::unique_ptr<uint8_t[]>> data;
  std::vector<State> states;
  std::vector<int32_t> stamps;
  // Buffer filled last; the search for the next target starts behind it.
  int index = 0;
};

SapBuffer::SapBuffer(int count, SapXferNode* source, Type, const SapLocation&) : d(std::make_shared<Impl>()) {
  d->count = count;
  d->source = source;
}

SapBuffer::~SapBuffer() = default;

// The frames are built without the lock, which works because a transfer leaves the pool's frames
// alone while created is false. The states, stamps and index are then set under the lock, together
// with created.
bool SapBuffer::Create() {
  if (d->created || d->count <= 0 || !d->source || d->source->GetBytesPerPixel() == 0) return false;
  d->width = d->source->GetWidth();
  d->height = d->source->GetHeight();
  d->bytes = d->source->GetBytesPerPixel();
  const size_t size = size_t(d->width) * size_t(d->height) * size_t(d->bytes);
  d->data.clear();
  for (int i = 0; i < d->count; ++i) {
    auto frame = std::make_unique<uint8_t[]>(size);
    // The test pattern is the same in every frame; only the number in front changes.
    for (int y = 0; y < d->height; ++y) {
      uint8_t* line = frame.get() + size_t(y) * size_t(d->width) * size_t(d->bytes);
      for (int x = 0; x < d->width; ++x) {
        if (d->bytes == 1) {
          // The cast keeps the low 8 bits: x = 250, y = 4 gives 262, stored as 6. The two-byte
          // branch masks to 12 bits, so x = 4000, y = 40 gives 4120, stored as 24.
          line[x] = uint8_t(x + 3 * y);
        } else {
          const uint16_t v = uint16_t((x + 3 * y) & 0x0FFF);
          std::memcpy(line + 2 * x, &v, 2);
        }
      }
    }
    // Clears the place of the frame number, which covers the first four pixels at one byte each or
    // the first two at two bytes. The minimum protects frames smaller than four bytes.
    std::memset(frame.get(), 0, std::min<size_t>(4, size));
    d->data.push_back(std::move(frame));
  }
  std::lock_guard lock(board().m);
  d->states.assign(size_t(d->count), StateEmpty);
  d->stamps.assign(size_t(d->count), 0);
  // With the last index as current, the first frame goes to buffer 0.
  d->index = d->count - 1;
  d->created = true;
  return true;
}

// Pointers obtained from GetAddress end here. The states stay allocated, since run() may still
// write one after a callback returns.
bool SapBuffer::Destroy() {
  std::lock_guard lock(board().m);
  if (!d->created) return true;
  d->created = false;
  d->data.clear();
  return true;
}

int SapBuffer::GetWidth() const { return d->width; }
int SapBuffer::GetHeight() const { return d->height; }
int SapBuffer::GetBytesPerPixel() const { return d->created ? d->bytes : 0; }
int SapBuffer::GetCount() const { return d->count; }

int SapBuffer::GetIndex() const {
  std::lock_guard lock(board().m);
  return d->index;
}

bool SapBuffer::GetState(State* state) const {
  std::lock_guard lock(board().m);
  if (!d->created || !state) return false;
  *state = d->states[size_t(d->index)];
  return true;
}

bool SapBuffer::GetState(int index, State* state) const {
  std::lock_guard lock(board().m);
  if (!d->created || !state || index < 0 || index >= d->count) return false;
  *state = d->states[size_t(index)];
  return true;
}

bool SapBuffer::SetState(int index, State state) {
  {
    std::lock_guard lock(board().m);
    if (!d->created || index < 0 || index >= d->count) return false;
    d->states[size_t(index)] = state;
  }
  // Emptying a buffer may be what run() waits for, so without this wake-up a transfer without a
  // period would stall.
  board().cv.notify_all();
  return true;
}

// The lock covers only the lookup; the caller reads the frame without it, and the pointer holds
// until Destroy.
bool SapBuffer::GetAddress(int index, void** address) const {
  std::lock_guard lock(board().m);
  if (!d->created || !address || index < 0 || index >= d->count) return false;
  *address = d->data[size_t(index)].get();
  return true;
}

bool SapBuffer::GetCounterStamp(int index, int* stamp) const {
  std::lock_guard lock(board().m);
  if (!d->created || !stamp || index < 0 || index >= d->count) return false;
  *stamp = d->stamps[size_t(index)];
  return true;
}

// ---- transfer

SapXferPair::SapXferPair(SapXferNode* source, SapXferNode* destination, bool registerCallback)
    : mSource(source), mDestination(destination), mCallback(registerCallback) {}

bool SapXferPair::SetCounterStampTimeBase(int timeBase) {
  mTimeBase = timeBase;
  return true;
}

struct SapTransfer::Impl {
  SapXferCallback callback = nullptr;
  void* context = nullptr;
  // Both nodes are borrowed, not owned.
  SapAcquisition* source = nullptr;
  SapBuffer* destination = nullptr;
  bool callbackRegistered = true;
  // Shared with the SapBuffer, so the frame memory outlives that object while the transfer is
  // created.
  std::shared_ptr<SapBuffer::Impl> pool;
  bool created = false;
  bool autoEmpty = true;
  // Zero point of the counter stamps, set by Create and not by Grab or Init.
  Clock::time_point start;
  // Runs on across Init and repeated starts, and also counts lost frames.
  uint32_t frameNumber = 0;
  // Guarded by the board's lock.
  bool stop = false;
  bool running = false;
  // Frames still to deliver; -1 means no limit.
  int remaining = -1;
  std::thread thread;

  void run();
  bool startThread(int count);
  void stopThread();
};

// Body of the transfer thread. It holds the board's lock except while waiting and during the
// callback, so a frame's data, stamp, state and index change as one step for other threads. The
// period is read once, at the start of the thread.
void SapTransfer::Impl::run() {
  Board& b = board();
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double, std::milli>(source->GetFramePeriodMs()));
  std::unique_lock lock(b.m);
  auto next = Clock::now() + period;
  SapBuffer::Impl& p = *pool;
  // Tries the buffers in ring order behind the current one and the current one last: with 3
  // buffers and index 0 the order is 1, 2, 0.
  auto findEmpty = [&] {
    for (int k = 1; k <= p.count; ++k) {
      const int i = (p.index + k) % p.count;
      if (p.states[size_t(i)] == SapBuffer::StateEmpty) return i;
    }
    return -1;
  };
  while (!stop && remaining != 0) {
    // The predicate looks only at stop, so notifications for other reasons do not shorten the
    // period. The first periodic frame comes one period after the start.
    if (period.count() > 0 && b.cv.wait_until(lock, next, [&] { return stop; })) break;
    // Without pause a frame follows as soon as the previous one has been taken; with a
    // period it goes to the next empty buffer, and is lost when every buffer is full.
    auto target = [&] {
      if (period.count() > 0) return findEmpty();
      return p.states[size_t(p.index)] == SapBuffer::StateEmpty ? (p.index + 1) % p.count : -1;
    };
    // A periodic transfer does not wait for a free buffer here, because a full ring must count as
    // a loss below. Paused time uses up no frame numbers and counts no losses.
    b.cv.wait(lock, [&] { return stop || (!b.paused && p.created && (period.count() > 0 || target() >= 0)); });
    if (stop) break;
    const int i = target();
    const uint32_t number = ++frameNumber;
    // The number is already taken, so the consumer sees a gap; remaining is untouched, so Snap
    // still delivers its full count.
    if (i < 0) {
      ++b.lost;
      next = std::max(next + period, Clock::now());
      continue;
    }
    std::memcpy(p.data[size_t(i)].get(), &number, std::min<size_t>(4, size_t(p.width) * p.height * p.bytes));
    if (!b.stamps.empty()) {
      p.stamps[size_t(i)] = b.stamps.front();
      b.stamps.pop_front();
    } else {
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
      // The remainder keeps the stamp non-negative in 32 bits; it starts again from 0 after about
      // 35.8 minutes.
      p.stamps[size_t(i)] = int32_t(us % 0x7FFFFFFF);
    }
    // An overflowed buffer is not empty either, so it too stays occupied until it is emptied.
    p.states[size_t(i)] = b.overflow ? SapBuffer::StateOverflow : SapBuffer::StateFull;
    b.overflow = false;
    p.index = i;
    ++b.delivered;
    if (remaining > 0) --remaining;
    const auto now = Clock::now();
    // A late thread does not catch up with a burst. With a period of 10 ms and a frame due at 100,
    // finishing at 105 schedules 110, but finishing at 125 schedules 125 and drops the missed
    // slot.
    next = std::max(next + period, now);
    if (callback && callbackRegistered) {
      // The callback normally calls GetIndex, GetState or SetState, which take this same lock and
      // would deadlock if it were still held.
      lock.unlock();
      SapXferCallbackInfo info(context, int(number));
      callback(&info);
      lock.lock();
    }
    // Done only after the callback, so the callback still finds the buffer marked full.
    if (autoEmpty) p.states[size_t(i)] = SapBuffer::StateEmpty;
  }
  // Cleared after the last callback has returned, so a successful Wait after Snap means that every
  // callback is finished.
  running = false;
  b.cv.notify_all();
}

bool SapTransfer::Impl::startThread(int count) {
  if (!created) return false;
  // A thread that ended by itself after Snap is still joinable, and assigning to a joinable
  // std::thread terminates the process, so it is joined first.
  stopThread();
  {
    std::lock_guard lock(board().m);
    stop = false;
    // Set before the thread exists, so that a Wait right after Grab or Snap does not find the
    // transfer idle.
    running = true;
    remaining = count;
  }
  thread = std::thread([this] { run(); });
  return true;
}

void SapTransfer::Impl::stopThread() {
  {
    std::lock_guard lock(board().m);
    stop = true;
  }
  board().cv.notify_all();
  // A callback that stops its own transfer leaves the join to the next start or Destroy.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

SapTransfer::SapTransfer(SapXferCallback callback, void* context, const SapLocation&) : d(std::make_unique<Impl>()) {
  d->callback = callback;
  d->context = context;
}

SapTransfer::~SapTransfer() { Destroy(); }

// Null nodes and nodes of the wrong kind both come out of the casts as null and are refused, as is
// a second pair. Nothing is stored on failure.
bool SapTransfer::AddPair(const SapXferPair& pair) {
  auto* source = dynamic_cast<SapAcquisition*>(pair.GetSource());
  auto* destination = dynamic_cast<SapBuffer*>(pair.GetDestination());
  if (d->created || d->source || !source || !destination) return false;
  d->source = source;
  d->destination = destination;
  d->callbackRegistered = pair.IsCallbackRegistered();
  return true;
}

bool SapTransfer::Create() {
  if (d->created || !d->source || !d->destination || d->source->GetBytesPerPixel() == 0 ||
      d->destination->GetBytesPerPixel() == 0)
    return false;
  d->pool = d->destination->d;
  d->start = Clock::now();
  d->created = true;
  return true;
}

bool SapTransfer::Destroy() {
  // Comes before the pool is released because run() works on a reference into it.
  d->stopThread();
  if (d->thread.joinable()) d->thread.detach();  // only when Destroy runs in its own callback
  if (!d->created) return true;
  d->created = false;
  d->pool.reset();
  return true;
}

// With resetIndex false it only wakes the waiting threads. Frame numbers, stamps and a running
// thread are left as they are in either case.
bool SapTransfer::Init(bool resetIndex) {
  if (!d->created) return false;
  if (resetIndex) {
    std::lock_guard lock(board().m);
    std::fill(d->pool->states.begin(), d->pool->states.end(), SapBuffer::StateEmpty);
    d->pool->index = d->pool->count - 1;
  }
  board().cv.notify_all();
  return true;
}

bool SapTransfer::Grab() { return d->startThread(-1); }
bool SapTransfer::Snap(int count) { return count > 0 && d->startThread(count); }

bool SapTransfer::Freeze() {
  if (!d->created) return false;
  d->stopThread();
  return true;
}

bool SapTransfer::Abort() { return Freeze(); }

// Returns true at once when nothing runs, and false on timeout. Called from the transfer's own
// callback it can only time out, since running is still set there.
bool SapTransfer::Wait(int timeoutMs) {
  std::unique_lock lock(board().m);
  return board().cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !d->running; });
}

bool SapTransfer::IsGrabbing() const {
  std::lock_guard lock(board().m);
  return d->running;
}

bool SapTransfer::SetAutoEmpty(bool autoEmpty) {
  std::lock_guard lock(board().m);
  d->autoEmpty = autoEmpty;
  return true;
}

// ---- test controls

namespace sapsim {

// The two locks are taken one after the other, never nested. Waiting for hookMutex lets a running
// hook finish, so calling this from inside the hook would deadlock.
void vReset() {
  Board& b = board();
  {
    std::lock_guard lock(b.m);
    b.paused = false;
    b.stamps.clear();
    b.overflow = false;
    b.lines = 0;
    b.log.clear();
    b.parameter.clear();
    b.delivered = 0;
    b.lost = 0;
  }
  b.cv.notify_all();
  std::lock_guard hookLock(b.hookMutex);
  b.hook = nullptr;
  b.hookContext = nullptr;
}

void vPause(bool paused) {
  {
    std::lock_guard lock(board().m);
    board().paused = paused;
  }
  // Wakes a transfer held back by the pause; without it, resuming could go unnoticed.
  board().cv.notify_all();
}

// Appends to stamps still waiting; once the queue is used up, frames get clock stamps again.
void vQueueCounterStamps(const int32_t* stamps, size_t count) {
  std::lock_guard lock(board().m);
  board().stamps.insert(board().stamps.end(), stamps, stamps + count);
}

void vForceOverflow() {
  std::lock_guard lock(board().m);
  board().overflow = true;
}

std::vector<uint32_t> controlLineLog() {
  std::lock_guard lock(board().m);
  return board().log;
}

std::vector<uint8_t> lastControlParameter() {
  std::lock_guard lock(board().m);
  return board().parameter;
}

uint32_t ulControlLines() {
  std::lock_guard lock(board().m);
  return board().lines;
}

void vSetControlLineHook(TControlLineHook hook, void* context) {
  std::lock_guard hookLock(board().hookMutex);
  board().hook = hook;
  board().hookContext = context;
}

uint64_t ulFramesDelivered() {
  std::lock_guard lock(board().m);
  return board().delivered;
}

uint64_t ulFramesLost() {
  std::lock_guard lock(board().m);
  return board().lost;
}

}  // namespace sapsim

/*
 * Simulates a camera head behind a pseudo terminal, so that a host can open mPortPath like a
 * serial port. One thread runs vRun, which cuts the byte stream into frames and hands each to
 * vHandle; that checks the sum, lets answer() build a reply body and has vSend frame and write it.
 * Tests steer the head from their own threads through the setters and read back registers, wheel
 * state and the frame log. mMutex guards the log, the registers and the fault counters, and is
 * released before a listener is called or bytes are written.
 */
#include "CDX4HeadSim.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace camsim {

namespace {

// Steady clock, so that a change of the wall clock can't stretch or cut the wheel movement and the
// write deadline.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Appends the low bytes of value, highest first: put(b, 1360, 2) adds 05 50. Higher bytes are cut
// off silently.
void put(TBytes& b, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads big-endian, like put(). Bytes past the end count as 0, so a short message is still
// decoded: two bytes wanted with only 12 left give 0x1200.
uint32_t get(const TBytes& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | (at + i < b.size() ? b[at + i] : 0);
  return v;
}

// Value sizes of the table messages' get forms: the manual gain is a word, the rest bytes.
int tableSize(uint8_t group, uint8_t command, int version) {
  // Both the set and the get command of the gain must be named here. If one were left out, its
  // reply would carry a single byte and 0x0123 would come back as 0x23.
  const bool gain = version == 2 ? (group == 0x28 && (command == 0x07 || command == 0x08))
                                 : (group == 0x14 && (command == 0x01 || command == 0x51));
  return gain ? 2 : 1;
}

// One row ties a set and a get command to their common reply code. Both use the value stored under
// group and set command.
struct TTableEntry {
  uint8_t group, set, get, reply;
};
// Table messages of both versions, as the head knows them (no digital gain).
const TTableEntry kTable2[] = {{0x28, 0x03, 0x04, 0x97}, {0x28, 0x01, 0x02, 0x96}, {0x46, 0x03, 0x04, 0x97},
                               {0x28, 0x07, 0x08, 0x99}, {0x46, 0x0C, 0x0D, 0x9C},
                               {0xA0, 0x01, 0x02, 0x96}, {0xA0, 0x03, 0x04, 0x97}, {0xA0, 0x8C, 0x8D, 0xF0},
                               {0x5A, 0x01, 0x02, 0x96}};
// Must keep as many rows as kTable2: answer() picks one of the two arrays with ?: in a range-for,
// which compiles only if both have the same array type.
const TTableEntry kTable3[] = {{0x46, 0x02, 0x52, 0xA2}, {0x46, 0x01, 0x51, 0xA1}, {0x19, 0x01, 0x51, 0xA1},
                               {0x14, 0x01, 0x51, 0xA1}, {0x46, 0x0C, 0x0D, 0x9C},
                               {0xA0, 0x01, 0x02, 0x96}, {0xA0, 0x03, 0x04, 0x97}, {0xA0, 0x8C, 0x8D, 0xF0},
                               {0x5A, 0x01, 0x02, 0x96}};

}  // namespace

CDX4HeadSim::CDX4HeadSim() : CDX4HeadSim(TOptions{}) {}

CDX4HeadSim::CDX4HeadSim(TOptions options) : mOptions(std::move(options)) {
  mVersion = mOptions.protocolVersion;
  char name[256] = {};
  if (openpty(&mMaster, &mSlave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
  mPortPath = name;
  // Raw on both ends from the start, so no reply is ever echoed back to the head. The
  // head keeps the slave open so the master never sees a hang-up between openings.
  termios tio{};
  if (tcgetattr(mSlave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(mSlave, TCSANOW, &tio);
  }
  // Non-blocking, so a host that doesn't read can't hang the thread in write(); vSend waits with
  // its own deadline instead.
  fcntl(mMaster, F_SETFL, fcntl(mMaster, F_GETFL) | O_NONBLOCK);
  fcntl(mMaster, F_SETFD, FD_CLOEXEC);
  fcntl(mSlave, F_SETFD, FD_CLOEXEC);
  // Started last, since vRun uses the master descriptor at once.
  mThread = std::thread([this] { vRun(); });
}

// The thread must be joined before the descriptors are closed, as it polls and writes on the
// master. An idle vRun notices mStop within its 20 ms poll; a blocked reply can take up to about a
// second.
CDX4HeadSim::~CDX4HeadSim() {
  mStop = true;
  if (mThread.joinable()) mThread.join();
  ::close(mMaster);
  ::close(mSlave);
}

std::string CDX4HeadSim::sVendorConfig(const std::string& library, const std::string& manufacturer,
                                       const std::string& identifier) const {
  // Describes exactly one port, the slave's path, as INI text with CRLF line ends.
  return "[" + library + "]\r\nPorts=1\r\nPort0=" + mPortPath + "\r\nIdentifier0=" + identifier +
         "\r\nManufacturer=" + manufacturer + "\r\n";
}

// Takes effect with the next message answered. Stored registers and table values are kept across
// the switch.
void CDX4HeadSim::vSetProtocolVersion(int version) { mVersion = version; }

void CDX4HeadSim::vCorruptChecksums(int n) {
  std::lock_guard lock(mMutex);
  mCorrupt = n;
}
void CDX4HeadSim::vDropReplies(int n) {
  std::lock_guard lock(mMutex);
  mDrop = n;
}
void CDX4HeadSim::vBadLengthBytes(int n, uint8_t lengthByte) {
  std::lock_guard lock(mMutex);
  mBadLength = n;
  mBadLengthByte = lengthByte;
}

// Acts on rising edges only: lines held high or falling do nothing. If bits 0x08 and 0x04 rise
// together, homing wins and no step is counted.
void CDX4HeadSim::vSetControlLines(uint8_t lines) {
  const uint8_t before = mLines.exchange(lines);
  const uint8_t rising = static_cast<uint8_t>(lines & ~before);
  if (rising & 0x08) {
    ++mHomePulses;
    mWheelPosition = 0;
  } else if (rising & 0x04) {
    ++mStepPulses;
    // Wraps to 0 after the last position, so with 6 positions 5 is followed by 0. The max() avoids
    // a division by zero when none are configured.
    mWheelPosition = (mWheelPosition + 1) % std::max<uint32_t>(mOptions.wheelPositions, 1);
  } else {
    return;
  }
  // A new pulse restarts the moving time from now instead of adding to what is left.
  mMovingUntilMs = nowMs() + mOptions.movingMs;
}

bool CDX4HeadSim::bMoving() const { return nowMs() < mMovingUntilMs.load(); }

// A register that was never written reads as 0, and find() keeps the query from creating an entry.
uint32_t CDX4HeadSim::ulPld(uint32_t address) const {
  std::lock_guard lock(mMutex);
  const auto it = mPld.find(address);
  return it == mPld.end() ? 0 : it->second;
}

uint32_t CDX4HeadSim::ulAfe(uint32_t address) const {
  std::lock_guard lock(mMutex);
  const auto it = mAfe.find(address);
  return it == mAfe.end() ? 0 : it->second;
}

void CDX4HeadSim::vSetTemperatures(uint8_t pcb, uint8_t ccd) {
  std::lock_guard lock(mMutex);
  mPcbTemp = pcb;
  mCcdTemp = ccd;
}

std::vector<TFrame> CDX4HeadSim::log() const {
  std::lock_guard lock(mMutex);
  return mLog;
}

std::vector<TBytes> CDX4HeadSim::hostBodies() const {
  std::lock_guard lock(mMutex);
  std::vector<TBytes> bodies;
  for (const auto& f : mLog)
    if (f.fromHost) bodies.push_back(f.body);
  return bodies;
}

void CDX4HeadSim::vClearLog() {
  std::lock_guard lock(mMutex);
  mLog.clear();
}

// Counts the host frames since the last vClearLog, not since the call, and returns false when the
// limit passes first. Frames with a wrong checksum count too, because vHandle logs before
// checking.
bool CDX4HeadSim::bWaitForHostFrames(size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mMutex);
  return mLogged.wait_for(lock, limit, [&] {
    size_t count = 0;
    for (const auto& f : mLog) count += f.fromHost;
    return count >= n;
  });
}

void CDX4HeadSim::vSetFrameListener(std::function<void(const TFrame&)> listener) {
  std::lock_guard lock(mMutex);
  mListener = std::move(listener);
}

std::string CDX4HeadSim::sHex(const TBytes& bytes) {
  std::string s;
  // Room for a space, two digits and the terminating zero.
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

void CDX4HeadSim::vLog(TFrame frame) {
  std::function<void(const TFrame&)> listener;
  {
    std::lock_guard lock(mMutex);
    mLog.push_back(frame);
    // Copied under the lock and called after it is released, so a listener may itself call log()
    // or the setters. It runs on the head's thread and holds up the reply while it works.
    listener = mListener;
  }
  mLogged.notify_all();
  if (listener) listener(frame);
}

// Reads frames from the master side: sync on 55 33, then the length byte says how much
// follows. Bytes that do not start a frame are dropped.
void CDX4HeadSim::vRun() {
  TBytes pending;
  while (!mStop) {
    pollfd p{mMaster, POLLIN, 0};
    // The timeout bounds how long a stop request goes unseen when the host is silent.
    if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
      uint8_t buf[512];
      const ssize_t n = ::read(mMaster, buf, sizeof buf);
      if (n > 0) pending.insert(pending.end(), buf, buf + n);
    }
    for (;;) {
      while (!pending.empty() && pending[0] != 0x55) pending.erase(pending.begin());
      // A 55 without a following 33 is no header, so only that byte goes and the search resumes
      // behind it.
      if (pending.size() >= 2 && pending[1] != 0x33) {
        pending.erase(pending.begin());
        continue;
      }
      if (pending.size() < 8) break;
      // A one-byte body has length 3 (bytes 6 and 7 plus the body), giving 10 bytes in total.
      const size_t total = 8 + pending[2] - 1;  // the length counts from offset 6; plus the checksum
      // A length under 2 can't even cover header bytes 6 and 7, so the header is discarded.
      if (pending[2] < 2) {
        pending.erase(pending.begin(), pending.begin() + 8);
        continue;
      }
      // An incomplete frame stays in pending until later reads bring the rest.
      if (pending.size() < total) break;
      TBytes frame(pending.begin(), pending.begin() + static_cast<long>(total));
      pending.erase(pending.begin(), pending.begin() + static_cast<long>(total));
      TBytes body;
      for (size_t i = 8; i + 1 < frame.size(); ++i) {
        body.push_back(frame[i]);
        // Skips the AA stuffed after a 55 in the body. The bound keeps a checksum that happens to
        // be AA from being taken for stuffing.
        if (frame[i] == 0x55 && i + 2 < frame.size() && frame[i + 1] == 0xAA) ++i;
      }
      vHandle(frame, body);
    }
  }
}

void CDX4HeadSim::vHandle(const TBytes& frame, const TBytes& body) {
  vLog({true, frame, body});
  uint8_t sum = 0;
  for (size_t i = 6; i + 1 < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  if (sum != frame.back() || body.empty()) return;  // a real head stays silent
  // answer() has given up mMutex by the time vSend takes it again.
  vSend(answer(body));
}

// Frames a reply as the driver frames its messages (header 55 33 L 00 0 00 03 04, the
// body stuffed after each 0x55, the checksum), with the faults asked for.
void CDX4HeadSim::vSend(const TBytes& body) {
  bool corrupt = false, badLength = false;
  uint8_t lengthByte = 0;
  {
    std::lock_guard lock(mMutex);
    // A dropped reply is not logged and uses up no other fault: with one drop and one corruption
    // pending, the first reply vanishes and the second is corrupted.
    if (mDrop > 0) {
      --mDrop;
      return;
    }
    if (mCorrupt > 0) corrupt = mCorrupt-- > 0;
    if (mBadLength > 0) {
      badLength = mBadLength-- > 0;
      lengthByte = mBadLengthByte;
    }
  }
  TBytes frame{0x55, 0x33, 0, 0, static_cast<uint8_t>((body.size() + 2) >> 8), 0, 0x03, 0x04};
  for (uint8_t b : body) {
    frame.push_back(b);
    if (b == 0x55) frame.push_back(0xAA);
  }
  // Taken after stuffing and before the checksum is added. The ping reply 02 becomes 55 33 03 00
  // 00 00 03 04 02 09.
  frame[2] = static_cast<uint8_t>(frame.size() - 6);
  // The sum starts at offset 6, so a false length byte leaves the checksum valid and the two
  // faults stay separate.
  if (badLength) frame[2] = lengthByte;
  uint8_t sum = 0;
  for (size_t i = 6; i < frame.size(); ++i) sum = static_cast<uint8_t>(sum + frame[i]);
  frame.push_back(corrupt ? static_cast<uint8_t>(sum ^ 0xFF) : sum);
  // Logged before it leaves, so whoever has read the reply finds it in the log.
  vLog({false, frame, body});
  size_t done = 0;
  // Gives up after a second, so an unread reply can't stop the thread for good.
  const int64_t deadline = nowMs() + 1000;
  while (done < frame.size() && nowMs() < deadline) {
    const ssize_t n = ::write(mMaster, frame.data() + done, frame.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    } else {
      pollfd p{mMaster, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
}

// Builds the reply body, without framing, for a non-empty message. Any version other than 2 takes
// the second set of codes. The first match wins, and what nothing matches gets notAvailable.
TBytes CDX4HeadSim::answer(const TBytes& body) {
  const int v = mVersion.load();
  const uint8_t g = body[0];
  const uint8_t c = body.size() > 1 ? body[1] : 0;
  // Missing parameter bytes read as 0 instead of running past the body.
  const auto at = [&](size_t i) -> uint8_t { return i < body.size() ? body[i] : 0; };
  std::lock_guard lock(mMutex);
  if (body.size() == 1 && g == 0x01) return {static_cast<uint8_t>(v)};  // ping
  const TBytes notAvailable{g, 0xFF, c, 0x02};

  // Start-up: soft reset, adjust mode, number, revisions.
  if ((v == 2 && g == 0x14 && c == 0x06) || (v != 2 && g == 0x51 && c == 0x01)) return {g, 0x86};
  if (v == 2 && g == 0x14 && c == 0x01) {
    mAdjust = at(2);
    return {g, 0x81, mAdjust};
  }
  if (v != 2 && g == 0x52 && c == 0x01) {
    mAdjust = at(2);
    return {g, 0x81, mAdjust};
  }
  if (v == 2 && g == 0x14 && c == 0x29) {
    TBytes r{g, 0xA9};
    r.insert(r.end(), mOptions.cameraNumber.begin(), mOptions.cameraNumber.end());
    r.push_back(0);
    return r;
  }
  if (v != 2 && g == 0x64 && c == 0x52) {
    TBytes r{g, 0xA2};
    put(r, static_cast<uint32_t>(mOptions.cameraNumber.size()), 4);
    r.insert(r.end(), mOptions.cameraNumber.begin(), mOptions.cameraNumber.end());
    return r;
  }
  // The revisions are made up from the command, so each one differs: 2B is answered with AB 04 0B.
  if ((v == 2 && g == 0x14 && c >= 0x2B && c <= 0x2E) ||
      (v != 2 && g == 0x65 && (c == 0x53 || c == 0x55 || c == 0x04 || c == 0x51)))
    return {g, static_cast<uint8_t>(c | 0x80), static_cast<uint8_t>(1 + (c & 3)), static_cast<uint8_t>(c & 0x0F)};

  // Integration mode, basic and counter.
  if (v == 2 && g == 0x28 && (c == 0x30 || c == 0x31)) {
    if (c == 0x30) mIntMode = at(2);
    return {g, 0xAE, mIntMode};
  }
  if (v != 2 && g == 0x0A && (c == 0x02 || c == 0x52)) {
    if (c == 0x02) mIntMode = at(2);
    return {g, 0xA2, mIntMode};
  }
  // Set and get share one reply with the value now held. The counter has 2 bytes here and 4 in the
  // other version's branch below.
  if (v == 2 && g == 0x28 && (c == 0x32 || c == 0x33)) {
    if (c == 0x32) mIntBasic = at(2), mIntCounter = get(body, 3, 2);
    TBytes r{g, 0xAF, mIntBasic};
    put(r, mIntCounter, 2);
    return r;
  }
  if (v != 2 && g == 0x0A && (c == 0x03 || c == 0x53)) {
    if (c == 0x03) mIntBasic = at(2), mIntCounter = get(body, 3, 4);
    TBytes r{g, 0xA3, mIntBasic};
    put(r, mIntCounter, 4);
    return r;
  }
  // Binning.
  if (v == 2 && g == 0x29 && c == 0x05) {
    // The set carries mVBin first, while the reply to 0x06 puts mHBin first. The other version has
    // mHBin first both ways.
    mVBin = at(2), mHBin = at(3);
    return {g, 0x85};
  }
  if (v == 2 && g == 0x29 && c == 0x06) return {g, 0x86, mHBin, mVBin};
  if (v != 2 && g == 0x0A && (c == 0x0B || c == 0x5B)) {
    if (c == 0x0B) mHBin = at(2), mVBin = at(3);
    return {g, 0xAB, mHBin, mVBin};
  }
  if (v == 2 && g == 0x29 && c == 0x0C) {
    mHires = at(2);
    return {g, 0x8C, mHires};
  }
  if (v == 2 && g == 0x29 && c == 0x02) {
    TBytes r{g, 0x96, 1};
    put(r, 1360, 2);
    put(r, 1024, 2);
    put(r, 66667, 4);
    return r;
  }
  // Temperatures and status.
  if (v == 2 && g == 0x5A && c == 0x04) return {g, 0x98, at(2) ? mCcdTemp : mPcbTemp};
  if (v != 2 && g == 0x5A && c == 0x53) return {g, 0xA3, 0, 0, 0, 0, at(5) ? mCcdTemp : mPcbTemp};
  if (v == 2 && g == 0x5A && c == 0x03) return {g, 0x97, 0x01};
  if (v != 2 && g == 0x5A && c == 0x52) return {g, 0xA2, 0x01};
  // PLD and AFE registers; the reply carries the value the head now holds.
  const uint8_t pld = v == 2 ? 0xFA : 0x50;
  if (g == pld && (c == (v == 2 ? 0x18 : 0x03) || c == (v == 2 ? 0x19 : 0x53))) {
    // Only a write stores; both forms then reply from the map, where an unwritten address gives 0.
    const bool write = c == (v == 2 ? 0x18 : 0x03);
    const uint32_t address = get(body, 3, 2);
    if (write) mPld[address] = get(body, 5, 4);
    TBytes r{g, static_cast<uint8_t>(c | 0x80), 0, at(3), at(4)};  // status, address, value
    put(r, mPld[address], 4);
    return r;
  }
  if (g == pld && c == (v == 2 ? 0x16 : 0x02)) {
    mAfe[at(2)] = get(body, 3, 4);
    TBytes r{g, static_cast<uint8_t>(c | 0x80), at(2)};
    put(r, mAfe[at(2)], 4);
    return r;
  }
  if (g == pld && c == (v == 2 ? 0x17 : 0x52)) {
    TBytes r{g, static_cast<uint8_t>(c | 0x80), 0, at(2)};
    put(r, mAfe[at(2)], 4);
    return r;
  }
  // Cooling, slow scan, exposure sequences.
  if (v != 2 && g == 0x66 && (c == 0x0D || c == 0x5D)) {
    if (c == 0x0D) mCooling = at(2);
    return {g, 0xAD, mCooling};
  }
  if (v != 2 && g == 0x66 && c == 0x5E) return {g, 0xAE, mCooling ? uint8_t(1) : uint8_t(0)};
  if (v != 2 && g == 0x0A && (c == 0x0E || c == 0x5E)) {
    if (c == 0x0E) mSlowScan = at(2);
    return {g, 0xAE, mSlowScan};
  }
  if (v == 2 && g == 0x28 && c == 0x34) {
    mSequMode = at(2);
    return {g, 0xB4, mSequMode};
  }
  if (v == 2 && g == 0x28 && c == 0x36) return {g, 0xB1, at(2), at(3), at(4), at(5)};

  // This head has no test pattern: "not executable".
  if (g == 0x5A && (c == 0x01 || c == 0x02)) return {g, 0xFF, c, 0x00};
  // Table messages: a set echoes its value, a get gives the stored one; the IO port
  // reports the moving wheel in bit 0.
  for (const auto& e : (v == 2 ? kTable2 : kTable3)) {
    if (g != e.group || (c != e.set && c != e.get)) continue;
    const int size = tableSize(g, c, v);
    // Keyed by the set command for both forms, so a get finds what the set stored: 28 07 and 28 08
    // both use 0x2807.
    const uint32_t key = (uint32_t(g) << 8) | e.set;
    if (c == e.set) mTable[key] = get(body, 2, size);
    uint32_t value = mTable[key];
    // Bit 0 is replaced in the reply only, not in the stored value: a stored 05 reads as 04 once
    // the wheel rests. bMoving() takes no lock, which matters because mMutex is held here.
    if (g == 0xA0 && e.set == 0x03) value = (value & ~1u) | (bMoving() ? 1u : 0u);
    TBytes r{g, e.reply};
    put(r, value, size);
    return r;
  }
  return notAvailable;
}

}  // namespace camsim

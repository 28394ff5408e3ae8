/*
 * Drives a camera head over a serial link through numbered registers and mirrors their values in a
 * property container. Settings such as gain, binning and exposure time become register writes:
 * _ulWriteRegister hands them to ulWriteToHead, which builds the message for protocol 2 or 3, and
 * then mirrors the resulting value. The ping finds the protocol, so register 0 has to be written
 * before the others. Without a serial interface a write reaches only the mirror, and
 * ulInitRegisters sends the mirror later. The filter wheel can also be moved by a thread that
 * shares the mWheel block, a mutex and two properties with its callers.
 */
#include "CDX4Camera.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CHWRegProperty.h"
#include "FramecamErrors.h"
#include "TPropertyTable.h"
#include "qvutils_camera.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"
#include "qvutils_services.h"

namespace framecam {

namespace {

constexpr const char* kDX4CameraSource = "CDX4Camera.cpp";
// In seconds. Mode 1 of timing measures back from this period, and ulSetNormalIntegrationTime
// divides it by the vertical binning.
constexpr double kFramePeriod = 0.066667;
// Seconds per count for each time base. The index into this table is what register 6 carries and
// register 7 holds the count, so base 3 with count 5000 stands for 0.5 s. The order from fine to
// coarse matters: timing takes the first base that fits, which is the one with the best
// resolution.
constexpr double kTimeBases[8] = {3.3e-8, 1e-6, 1e-5, 1e-4, 1e-3, 0.01, 0.1, 1};

// Position in this list is the register number used by the switches below, so a name cannot be
// moved or inserted without renumbering the cases. The names appear in error messages and are
// handed to the container by ulInitHardware.
const char* const kRegisterNames[CDX4Camera::kRegisterCount] = {
    "DX4_PING", "DX4_MANUAL_GAIN", "DX4_MANUAL_OFFSET", "DX4_DIGITAL_GAIN", "DX4_DIGITAL_OFFSET",
    "DX4_INTEGRATION_MODE", "DX4_INTEGRATION_BASIC", "DX4_INTEGRATION_COUNTER", "DX4_HBINNING", "DX4_VBINNING",
    "DX4_PCB_TEMPERATURE", "DX4_CCD_TEMPERATURE", "DX4_BIT_STATUS", "DX4_IO_MODE", "DX4_IO_PORT", "DX4_IO_CONFIG",
    "DX4_TEST_PATTERN", "DX4_IFSM_FormatID", "DX4_IFSM_SX", "DX4_IFSM_SY", "DX4_IFSM_TBF", "DX4_PLD_TGControl",
    "DX4_PLD_CCDMode", "DX4_PLD_INTMODE", "DX4_PLD_TIM", "DX4_PLD_VSTEP", "DX4_PLD_HSTEP", "DX4_PLD_HIRES",
    "DX4_PLD_QVCONFIG", "DX4_CC_STATUS", "DX4_LISMODE", "DX4_AFE_OPRMODE", "DX4_AFE_VGAGAIN", "DX4_AFE_CLAMPLEVEL",
    "DX4_AFE_CTLMODE", "DX4_AFE_PxGA_COLOR0", "DX4_AFE_PxGA_COLOR1", "DX4_AFE_PxGA_COLOR2", "DX4_AFE_PxGA_COLOR3",
    "DX4_AFE_DRVCONTROL", "DX4_AFE_SAMPCONTROL", "DX4_AFE_SHP", "DX4_AFE_SHD", "DX4_COOLING_CONTROL",
    "DX4_COOLING_STATUS", "DX4_COOLING_SLOWSCAN", "DX4_EXP_SEQU_LIST_INDEX", "DX4_EXP_SEQU_LIST_BASE",
    "DX4_EXP_SEQU_LIST_COUNTER", "DX4_EXP_SEQU_MODE"};

// Built on the first call and kept until the process ends, so the pointer ulSupplementProperties
// passes to ulDeclare stays valid. The 50 elements of DX4_REGISTER give one mirror slot to each
// register number from 0 to 49.
const TPropertyTable& dx4PropertyTable() {
  static const TPropertyTable table{
      {"COMMON_REVISION_SOFTWARE", kPropertyText, 0, 1, "Software Revision", "Software Revision"},
      {"COMMON_REVISION_HARDWARE", kPropertyText, 0, 1, "Hardware Revision", "Hardware Revision"},
      {"COMMON_REVISION_FIRMWARE", kPropertyText, 0, 1, "Firmware Revision", "Firmware Revision"},
      {"COMMON_STATEOFCONSTRUCTION", kPropertyText, 0, 1, "State of Construction Revision",
       "State of Construction Revision"},
      {"DX4_REGISTER", kPropertyU32, 50, 0, "Direkte Kameraregister", "Direct camera register"},
      {"DX4_REGISTER_DEFINITION", kPropertyText, 0, 0, "Registerdefinition", "Registerdefinition"},
      {"DX4_START", kPropertyU32, 1, 0, "Camera Start (1=Start, 0=Stop)", "Camera Start (1=Start, 0=Stop)"},
  };
  return table;
}

// Values shared by every DX4 camera of the process: the protocol version the last ping
// found and the shadows of registers that share one camera message. Register operations
// take gRegisterMutex (then the link's lock), so the shadows change one operation at a time.
std::atomic<int32_t> gProtocolVersion{0};
// Recursive because a register write can cause others on the same thread: register 30 runs a list
// of writes, and register 3 ends in a write to register 32.
std::recursive_mutex gRegisterMutex;
// Several registers travel together in one message, so writing one of them needs the last value of
// its partner. The binning factors start at 1, which means that a first write of one factor sends
// the other as unbinned.
struct TShadows {
  uint8_t intMode = 0, intBasic = 0;
  uint32_t intCounter = 0;
  uint8_t hBinning = 1, vBinning = 1;
  uint32_t color01 = 0, color23 = 0, sampControl = 0;
} gShadows;

// Packs a step from 0 to 47 into a six-bit code that uses only the first 12 of every 16 codes.
// Steps 12 to 23 become 16 to 27, so 12 gives 16 and 30 gives 38. Anything above 47 is held at
// code 59, the code of step 47.
uint32_t valueToCode(uint32_t v) {
  if (v <= 11) return v;
  if (v <= 23) return v + 4;
  if (v <= 35) return v + 8;
  if (v <= 47) return v + 12;
  return 59;
}

// Inverse of valueToCode. The codes that function never produces still get a value: 12 to 15 fall
// back to steps 8 to 11, and codes above 59 give 47. For example 38 lies in the third range and
// gives 38 - 8 = 30.
uint32_t codeToValue(uint32_t c) {
  if (c <= 11) return c;
  if (c <= 27) return c - 4;
  if (c <= 43) return c - 8;
  if (c <= 59) return c - 12;
  return 47;
}

uint32_t be(const uint8_t* b, int bytes) { return KappaSerialControlInterface::ulKSCI_Buffer2Value(b, bytes); }

// The caller passes its own __LINE__, so the registered error points at the place of the failed
// check and not at this helper.
uint32_t indexOutOfRange(uint32_t index, int line) {
  return ulError_Register2(kRange, kDX4CameraSource, line, u"Index %S out of range: %d<%d", "_uiHWRegister", int(index),
                           int(CDX4Camera::kRegisterCount));
}

}  // namespace

// The register container with the mirror's owner: the connector, or the camera itself
// when the instance has none yet (both see the same property container).
struct CDX4Camera::TRegisters {
  explicit TRegisters(CBasisCGC* owner) : container(owner) {}
  CHWRegProperty container;
};

// The version is shared by the process, so constructing a camera sets it back to 0 until the next
// ping. At 0 neither protocol is selected: choices written as p2 or else take the protocol 3 form,
// while blocks that test p3 send nothing.
CDX4Camera::CDX4Camera(QVDATAHANDLE* container) : CBasisCamera(container) { gProtocolVersion = 0; }

// The wheel thread works on this object, and destroying a std::thread that is still joinable ends
// the program, so it is stopped and joined first.
CDX4Camera::~CDX4Camera() { vJoinWheel(true); }

int32_t CDX4Camera::lGetProtocolVersion() { return gProtocolVersion.load(); }

// ---- mirror

uint32_t CDX4Camera::ulMirrorWrite(uint32_t index, uint32_t value, bool exchange) {
  // The container exists only from ulInitHardware on. Before that the mirror calls succeed without
  // doing anything, and ulMirrorRead leaves the caller's value untouched, so callers set it to 0
  // beforehand.
  if (!mRegisters) return 0;
  if (mRegisters->container.ulWriteHWRegisterValue(&value, index, exchange))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", index < kRegisterCount ? kRegisterNames[index] : "");
  return 0;
}

uint32_t CDX4Camera::ulMirrorRead(uint32_t index, uint32_t* value) {
  if (!mRegisters) return 0;
  if (mRegisters->container.ulReadHWRegisterValue(value, index, false))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", index < kRegisterCount ? kRegisterNames[index] : "");
  return 0;
}

// ---- register access

uint32_t CDX4Camera::_ulWriteRegister(uint32_t index, uint32_t value) {
  if (index >= kRegisterCount) return indexOutOfRange(index, __LINE__);
  // The lock order is registers first, then link, as in _ulReadRegister; taking them the other way
  // round on another thread could deadlock. Both stay held over the whole exchange, so shadow,
  // message and mirror change as one step. Nested writes take both again on the same thread, so
  // the link's mutex has to allow that too.
  std::lock_guard registers(gRegisterMutex);
  // ulWriteToHead may replace this with what the head reported back, so the mirror shows the value
  // in effect and not just the one asked for. Without a serial interface the requested value is
  // mirrored as it is.
  uint32_t stored = value;
  if (mSerial) {
    std::lock_guard link(mSerial->linkMutex());
    if (ulWriteToHead(index, value, &stored)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[index]);
  }
  if (ulMirrorWrite(index, stored, true)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"_ulWriteRegister");
  return 0;
}

uint32_t CDX4Camera::_ulReadRegister(uint32_t index, uint32_t* value) {
  if (index >= kRegisterCount) return indexOutOfRange(index, __LINE__);
  // Offline this succeeds and leaves the caller's variable as it was, so a caller has to
  // initialise it to the value it wants to see in that case.
  if (!mSerial) return 0;
  std::lock_guard registers(gRegisterMutex);
  std::lock_guard link(mSerial->linkMutex());
  uint32_t v = 0;
  // These registers have no read message in ulReadFromHead, which would answer 0 for them. Their
  // last written value comes from the mirror instead, and this is how the integration code gets
  // register 23.
  if (index == 3 || index == 4 || (index >= 21 && index <= 42)) {
    if (ulMirrorRead(index, &v)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"_ulReadRegister");
  } else if (ulReadFromHead(index, &v)) {
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[index]);
  }
  if (!value) return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"_ulpValue is nul");
  *value = v;
  if (ulMirrorWrite(index, v, false)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"_ulReadRegister");
  return 0;
}

// One exchange whose reply must have this length and start with a, b.
uint32_t CDX4Camera::ulExpect(const uint8_t* body, uint32_t length, uint32_t replyLength, uint8_t a, uint8_t b,
                              const char* text, uint8_t* reply) {
  uint8_t local[KappaSerialControlInterface::kBufferSize] = {};
  // A caller that needs the payload passes a buffer of kBufferSize bytes; one that only wants the
  // check passes null and the reply lands in the local buffer.
  uint8_t* r = reply ? reply : local;
  uint32_t n = KappaSerialControlInterface::kBufferSize;
  if (mSerial->ulSendReceive(body, length, r, &n)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", text);
  // The two leading bytes identify the answer to a particular request. Checking them along with
  // the exact length keeps a reply to something else from being read as data at fixed offsets.
  if (n != replyLength || r[0] != a || r[1] != b) return ulError_Register2(kFailed, kDX4CameraSource, __LINE__, u"%S", text);
  return 0;
}

// The ping and, for a write, the start-up sequence.
uint32_t CDX4Camera::ulPing(uint32_t* version, bool startUp) {
  uint8_t reply[KappaSerialControlInterface::kBufferSize] = {};
  uint32_t n = sizeof reply;
  const uint8_t ping[1] = {0x01};
  if (mSerial->ulSendReceive(ping, 1, reply, &n)) {
    // Start-up registers a new kDeviceFailed error with a hint for the user, while a plain read
    // only adds a trace to the error the link already reported.
    if (startUp)
      return ulError_Register2(kDeviceFailed, kDX4CameraSource, __LINE__,
                               u"Camera connected and switched on? Error during ping-operation!");
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"Error during ping-operation! Camera connected and switched on?");
  }
  // A valid answer is a single byte that is itself the protocol number, 2 or 3. Anything else is
  // refused before the shared version changes, because the later messages are built from it.
  if (n != 1 || (reply[0] != 2 && reply[0] != 3)) return ulError_Register2(kFailed, kDX4CameraSource, __LINE__, u"DX4_PING");
  gProtocolVersion = reply[0];
  mSerial->vSetProtocolVersion(reply[0]);
  *version = reply[0];
  // A read of register 0 ends here. Only a write goes on to reset the head and load its number and
  // revisions.
  if (!startUp) return 0;

  const bool p2 = reply[0] == 2;
  // Clears the buffer and restores the length before every exchange, since n is both the capacity
  // going in and the received size coming out. After a short reply the bytes that were not
  // received read as 0 and not as leftovers of the previous answer.
  const auto exchange = [&](std::initializer_list<uint8_t> body, const char16_t* failure) -> uint32_t {
    std::memset(reply, 0, sizeof reply);
    n = sizeof reply;
    const std::vector<uint8_t> b(body);
    if (mSerial->ulSendReceive(b.data(), uint32_t(b.size()), reply, &n)) return ulError_Trace2(kDX4CameraSource, __LINE__, failure);
    return 0;
  };
  // Reset, adjust mode, camera number and revisions run strictly in this order, and the first
  // failure ends the sequence. The version found above stays set even then.
  if (p2 ? exchange({0x14, 0x06}, u"Error during Soft Reset! Camera connected and switched on?")
         : exchange({0x51, 0x01, 0x00}, u"Error during Soft Reset! Camera connected and switched on?"))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_PING");
  if (mSerial->ulSetAdjustMode(true)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_PING");

  if (p2) {
    if (exchange({0x14, 0x29}, u"Error during reading Camera Number!")) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_PING");
    char number[KappaSerialControlInterface::kBufferSize] = {};
    // The text starts after the two header bytes. Its length is limited by what was received and
    // by the buffer less one, so the zero at the end survives; a reply of two bytes or fewer gives
    // an empty number.
    std::memcpy(number, reply + 2, std::min<uint32_t>(n > 2 ? n - 2 : 0, sizeof number - 1));
    ulSetCameraNumber(number);
  } else {
    if (exchange({0x64, 0x52}, u"Error during reading Camera Number!")) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_PING");
    char number[KappaSerialControlInterface::kBufferSize] = {};
    // Protocol 3 sends a four-byte length ahead of the text. Filling 20 blanks first pads a
    // shorter number: 8 received characters are followed by 12 spaces, while a longer text simply
    // overwrites them all.
    std::memset(number, ' ', 20);
    // The length announced in the reply is not taken on its own; it is cut to the bytes that
    // really arrived after the six-byte header. An announced 40 in a 16-byte reply copies 10.
    const uint32_t count = std::min<uint32_t>(be(reply + 2, 4), n > 6 ? n - 6 : 0);
    std::memcpy(number, reply + 6, std::min<uint32_t>(count, sizeof number - 1));
    ulSetCameraNumber(number);
  }
  struct TRevision {
    std::initializer_list<uint8_t> p2, p3;
    const char* property;
    const char16_t* failure;
  };
  const TRevision revisions[] = {
      {{0x14, 0x2C}, {0x65, 0x53}, "COMMON_REVISION_SOFTWARE", u"Error during reading Software Revision!"},
      {{0x14, 0x2D}, {0x65, 0x55}, "COMMON_REVISION_HARDWARE", u"Error during reading Hardware Revision!"},
      {{0x14, 0x2E}, {0x65, 0x04}, "COMMON_REVISION_FIRMWARE", u"Error during reading Firmware Revision!"},
      {{0x14, 0x2B}, {0x65, 0x51}, "COMMON_STATEOFCONSTRUCTION", u"Error during reading State of Construction Revision!"},
  };
  for (const auto& r : revisions) {
    if (exchange(p2 ? r.p2 : r.p3, r.failure)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_PING");
    char text[32];
    // Major and minor are the two bytes after the header, so 3 and 12 are stored as 3.12. The same
    // offsets serve both protocols.
    std::snprintf(text, sizeof text, "%lu.%lu", (unsigned long)reply[2], (unsigned long)reply[3]);
    ulStoreText(r.property, text);
  }
  return 0;
}

// The caller holds the register and link locks and has made sure that mSerial is set and i is in
// range. The stored value starts as v, so a register without a message in the current protocol is
// still mirrored with the requested value.
uint32_t CDX4Camera::ulWriteToHead(uint32_t i, uint32_t v, uint32_t* stored) {
  const int32_t version = gProtocolVersion.load();
  const bool p2 = version == 2, p3 = version == 3;
  KappaSerialControlInterface& s = *mSerial;
  uint8_t reply[KappaSerialControlInterface::kBufferSize] = {};
  uint32_t result = 0;
  *stored = v;
  // Writes v to an address and hands the value the head returned to the mirror. The second
  // argument is the width passed on to the serial call; register 24 is the one that uses 2.
  const auto pld = [&](uint32_t address, uint32_t length) -> uint32_t {
    if (s.ulKSCI_SendRegisterPLD(address, v, length, &result, nullptr))
      return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
    *stored = result;
    return 0;
  };
  // Leaves the stored value to the caller, because some of these words hold two registers and have
  // to be split before they are mirrored.
  const auto afe = [&](uint32_t address, uint32_t value) -> uint32_t {
    if (s.ulKSCI_SendRegisterAFE(address, value, &result)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
    return 0;
  };
  // For exchanges whose reply is not compared with an expected header. The capacity is set again
  // on each call, and the reply buffer starts zeroed, so reply[2] of a short answer reads as 0.
  const auto send = [&](std::initializer_list<uint8_t> body, uint32_t* replyLength) -> uint32_t {
    const std::vector<uint8_t> b(body);
    *replyLength = sizeof reply;
    return s.ulSendReceive(b.data(), uint32_t(b.size()), reply, replyLength);
  };
  uint32_t n = 0;
  switch (i) {
    case 0: {
      uint32_t found = 0;
      if (ulPing(&found, true)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_PING");
      *stored = found;
      return 0;
    }
    case 1: {
      uint16_t r = 0;
      if (s.ulKSCI_SetWord(KSCI_MANUAL_GAIN, static_cast<uint16_t>(v), &r)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_MANUAL_GAIN");
      return 0;
    }
    case 3:
      // The gain has no message of its own: ulSetGain converts it and comes back into
      // _ulWriteRegister for register 32, with both locks already held.
      if (ulSetGain(v)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_DIGITAL_GAIN");
      return 0;
    case 5: {
      const uint8_t m = static_cast<uint8_t>(v);
      gShadows.intMode = m;
      if (p2 ? ulExpect(std::data({uint8_t(0x28), uint8_t(0x30), m}), 3, 3, 0x28, 0xAE, "DX4_INTEGRATION_MODE", reply)
             : ulExpect(std::data({uint8_t(0x0A), uint8_t(0x02), m}), 3, 3, 0x0A, 0xA2, "DX4_INTEGRATION_MODE", reply))
        return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_INTEGRATION_MODE");
      // Remembers the last mode other than 0. A zero exposure time switches the head to mode 0,
      // and _ulSetIntegrationRegs needs this value to find the way back when a real time is set
      // again.
      if (v != 0) mIntegrationMode = v;
      *stored = m;
      return 0;
    }
    case 6:
    case 7: {
      // Time base and counter share one message, so the half not being written comes from the
      // shadow. Setting both takes two writes, and the first one pairs the new base with the old
      // counter for a moment.
      if (i == 6) gShadows.intBasic = static_cast<uint8_t>(v);
      else gShadows.intCounter = v;
      const uint8_t b = gShadows.intBasic;
      const uint32_t c = gShadows.intCounter;
      uint8_t body[7];
      uint32_t length;
      if (p2) {
        body[0] = 0x28, body[1] = 0x32, body[2] = b;
        // Protocol 2 has two bytes for the counter and protocol 3 has four. The counts made by
        // timing never exceed 8191, so they fit either form.
        KappaSerialControlInterface::ulKSCI_Value2Buffer(c, body + 3, 2);
        length = 5;
      } else {
        body[0] = 0x0A, body[1] = 0x03, body[2] = b;
        KappaSerialControlInterface::ulKSCI_Value2Buffer(c, body + 3, 4);
        length = 7;
      }
      if (ulExpect(body, length, p2 ? 5 : 7, p2 ? 0x28 : 0x0A, p2 ? 0xAF : 0xA3, "DX4_INTEGRATION_COUNTER", reply))
        return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      *stored = i == 6 ? b : (c & 0xFFFF);
      return 0;
    }
    case 8:
    case 9: {
      if (i == 8) gShadows.hBinning = static_cast<uint8_t>(v);
      else gShadows.vBinning = static_cast<uint8_t>(v);
      const uint8_t h = gShadows.hBinning, w = gShadows.vBinning;
      // The two protocols want the factors in opposite order: vertical first for protocol 2,
      // horizontal first for protocol 3. The other factor again comes from the shadow.
      if (p2 ? send({0x29, 0x05, w, h}, &n) : send({0x0A, 0x0B, h, w}, &n))
        return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      return 0;
    }
    case 14:
    case 15:
      // Only protocol 2 has a message for these two; otherwise the value is just mirrored.
      if (p2) {
        uint8_t r = 0;
        if (s.ulKSCI_SetByte(i == 14 ? KSCI_IO_PORT : KSCI_IO_CONFIG, static_cast<uint8_t>(v), &r))
          return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      }
      return 0;
    case 21: return pld(0x8000, 1);
    case 22: return pld(0x8001, 1);
    case 23: return pld(0x8002, 1);
    case 24: return p2 ? pld(0x8003, 2) : 0;
    case 25: return pld(0x8009, 1);
    case 26: return pld(p2 ? 0x8015 : 0x80E2, 1);
    case 27:
      if (p2) {
        if (send({0x29, 0x0C, static_cast<uint8_t>(v)}, &n)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_PLD_HIRES");
        *stored = reply[2];
      }
      return 0;
    case 28: return pld(0x8051, 1);
    case 29:
      if (s.ulSetControlLines(static_cast<uint8_t>(v))) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_CC_STATUS");
      *stored = v & 0xFF;
      return 0;
    case 30: {
      struct TWrite {
        uint32_t index, value;
      };
      // The mode is the index of a row, and each row is a list of register and value pairs. Going
      // through _ulWriteRegister keeps the mirror of every register touched in step with the head.
      // ulSetIntegrationMode uses rows 0 and 1, ulSetTriggerMode rows 5 and 6; row 6 repeats row 0
      // and so ends trigger mode. A value of 7 or more sends nothing.
      static const std::vector<TWrite> sequences[] = {
          {{5, 2}, {23, 2}, {29, 0}, {14, 0}},
          {{5, 3}, {23, 3}, {28, 2}, {29, 12}, {14, 192}},
          {{5, 3}, {23, 3}, {28, 2}, {29, 12}, {14, 192}},
          {{5, 3}, {23, 3}, {28, 3}, {29, 0}, {14, 192}},
          {{28, 3}},
          {{5, 3}, {23, 3}, {28, 7}, {29, 0}, {14, 192}},
          {{5, 2}, {23, 2}, {29, 0}, {14, 0}},
      };
      if (v < std::size(sequences))
        for (const auto& w : sequences[v])
          if (_ulWriteRegister(w.index, w.value)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_LISMODE");
      return 0;
    }
    case 31:
    case 32:
    case 33:
    case 34:
      if (afe(i - 31, v)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      *stored = result;
      return 0;
    case 35:
    case 36:
    case 37:
    case 38: {
      // Two nine-bit values share a word: registers 35 and 37 sit in bits 0 to 8, registers 36 and
      // 38 in bits 9 to 17. With 3 in register 35, writing 5 to register 36 sends 3 + 5 * 512 =
      // 2563.
      uint32_t& shadow = i < 37 ? gShadows.color01 : gShadows.color23;
      const bool high = i == 36 || i == 38;
      shadow = high ? (shadow & ~(0x1FFu << 9)) | ((v & 0x1FF) << 9) : (shadow & ~0x1FFu) | (v & 0x1FF);
      if (afe(i < 37 ? 4 : 5, shadow)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      // The word the head reports replaces the shadow, so the next write of the partner register
      // builds on what the head holds.
      shadow = result;
      *stored = high ? (result >> 9) & 0x1FF : result & 0x1FF;
      return 0;
    }
    case 39:
      if (afe(98, v)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_AFE_DRVCONTROL");
      *stored = result;
      return 0;
    case 40:
      if (afe(99, v)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_AFE_SAMPCONTROL");
      gShadows.sampControl = v;
      *stored = result;
      // Register 40 contains registers 41 and 42 as six-bit codes, so writing the whole word has
      // to refresh both mirrors. The word 2448 is 16 + 38 * 64, which gives step 12 for register
      // 41 and step 30 for register 42.
      if (ulMirrorWrite(41, codeToValue(result & 0x3F), true) || ulMirrorWrite(42, codeToValue((result >> 6) & 0x3F), true))
        return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_AFE_SAMPCONTROL");
      return 0;
    case 41:
    case 42: {
      uint32_t& shadow = gShadows.sampControl;
      // Replaces only the six bits of the register being written. valueToCode never returns more
      // than 59, so the shifted code cannot spill into its neighbour.
      shadow = i == 41 ? (shadow & ~0x3Fu) | valueToCode(v) : (shadow & ~(0x3Fu << 6)) | (valueToCode(v) << 6);
      if (afe(99, shadow)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      *stored = codeToValue(i == 41 ? result & 0x3F : (result >> 6) & 0x3F);
      // Keeps the mirror of the combined register in line with its changed part. The register
      // itself is mirrored by _ulWriteRegister after this returns.
      if (ulMirrorWrite(40, shadow, true)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      return 0;
    }
    case 43:
    case 45:
      // The cooling messages exist for protocol 3 only, as the sequence mode of register 49 does
      // for protocol 2. Under the other protocol the call succeeds and the value is only mirrored.
      if (p3) {
        if (i == 43 ? send({0x66, 0x0D, static_cast<uint8_t>(v)}, &n) : send({0x0A, 0x0E, static_cast<uint8_t>(v)}, &n))
          return ulError_Register2(kFailed, kDX4CameraSource, __LINE__, u"DX4_COOLING_CONTROL");
        *stored = reply[2];
      }
      return 0;
    case 49:
      if (p2) {
        if (send({0x28, 0x34, static_cast<uint8_t>(v)}, &n))
          return ulError_Register2(kFailed, kDX4CameraSource, __LINE__, u"DX4_EXP_SEQU_MODE");
        *stored = reply[2];
      }
      return 0;
    default:  // nothing sent
      return 0;
  }
}

// Runs under the locks taken by _ulReadRegister. Most answers go through ulExpect, so their length
// and header are checked before the payload is picked out at fixed offsets. A register with no
// message in the current protocol gives 0 and no error.
uint32_t CDX4Camera::ulReadFromHead(uint32_t i, uint32_t* value) {
  const int32_t version = gProtocolVersion.load();
  const bool p2 = version == 2, p3 = version == 3;
  KappaSerialControlInterface& s = *mSerial;
  uint8_t reply[KappaSerialControlInterface::kBufferSize] = {};
  const auto expect = [&](std::initializer_list<uint8_t> body, uint32_t length, uint8_t a, uint8_t b,
                          const char* text) -> uint32_t {
    const std::vector<uint8_t> v(body);
    return ulExpect(v.data(), uint32_t(v.size()), length, a, b, text, reply);
  };
  *value = 0;
  switch (i) {
    case 0:
      return ulPing(value, false);
    case 1: {
      uint16_t w = 0;
      if (s.ulKSCI_GetWord(KSCI_MANUAL_GAIN, &w)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_MANUAL_GAIN");
      *value = w;
      return 0;
    }
    case 5:
      if (p2 ? expect({0x28, 0x31}, 3, 0x28, 0xAE, "DX4_INTEGRATION_MODE")
             : expect({0x0A, 0x52}, 3, 0x0A, 0xA2, "DX4_INTEGRATION_MODE"))
        return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_INTEGRATION_MODE");
      *value = reply[2];
      return 0;
    case 6:
    case 7:
      // One reply carries both registers: the base is byte 2 and the counter starts at byte 3, two
      // bytes long in protocol 2 and four in protocol 3.
      if (p2 ? expect({0x28, 0x33}, 5, 0x28, 0xAF, "DX4_INTEGRATION_COUNTER")
             : expect({0x0A, 0x53}, 7, 0x0A, 0xA3, "DX4_INTEGRATION_COUNTER"))
        return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      *value = i == 6 ? reply[2] : be(reply + 3, p2 ? 2 : 4);
      return 0;
    case 8:
    case 9:
      if (p2) {
        uint32_t n = sizeof reply;
        const uint8_t body[2] = {0x29, 0x06};
        if (s.ulSendReceive(body, 2, reply, &n)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
      } else {
        if (expect({0x0A, 0x5B}, 4, 0x0A, 0xAB, "DX4_BINNING")) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_BINNING");
        // Refreshing the shadows here means that a later write of one factor sends the other as
        // the head reported it. With protocol 2 the value returned comes from the shadows of the
        // last writes.
        gShadows.hBinning = reply[2];
        gShadows.vBinning = reply[3];
      }
      *value = i == 8 ? gShadows.hBinning : gShadows.vBinning;
      return 0;
    case 10:
    case 11: {
      const uint8_t which = i == 10 ? 0 : 1;
      const char* text = kRegisterNames[i];
      // Both sensors use the same request with a selector as its last byte, 0 for register 10 and
      // 1 for register 11. The reading is byte 2 of the protocol 2 reply and byte 6 of the longer
      // protocol 3 reply.
      if (p2 ? expect({0x5A, 0x04, which}, 3, 0x5A, 0x98, text) : expect({0x5A, 0x53, 0, 0, 0, which}, 7, 0x5A, 0xA3, text))
        return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", text);
      *value = p2 ? reply[2] : reply[6];
      return 0;
    }
    case 12:
      if (p2 ? expect({0x5A, 0x03}, 3, 0x5A, 0x97, "DX4_BIT_STATUS") : expect({0x5A, 0x52}, 3, 0x5A, 0xA2, "DX4_BIT_STATUS"))
        return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_BIT_STATUS");
      *value = reply[2];
      return 0;
    case 14:
    case 15:
      if (p2) {
        uint8_t b = 0;
        if (s.ulKSCI_GetByte(i == 14 ? KSCI_IO_PORT : KSCI_IO_CONFIG, &b))
          return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", kRegisterNames[i]);
        *value = b;
      }
      return 0;
    case 17:
    case 18:
    case 19:
    case 20:
      if (p2) {
        // One 11-byte answer holds all four registers: byte 2, bytes 3 and 4, bytes 5 and 6, and
        // bytes 7 to 10. Each read asks again and picks its own field.
        if (expect({0x29, 0x02}, 11, 0x29, 0x96, "DX4_IFSM")) return ulError_Trace2(kDX4CameraSource, __LINE__, u"DX4_IFSM");
        *value = i == 17 ? reply[2] : i == 18 ? be(reply + 3, 2) : i == 19 ? be(reply + 5, 2) : be(reply + 7, 4);
      }
      return 0;
    case 43:
    case 44:
    case 45:
      if (p3) {
        const char* text = i == 43 ? "DX4_COOLING_CONTROL" : i == 44 ? "DX4_COOLING_STATUS" : "DX4_COOLING_SLOWSCAN";
        const uint32_t r = i == 43   ? expect({0x66, 0x5D}, 3, 0x66, 0xAD, text)
                           : i == 44 ? expect({0x66, 0x5E}, 3, 0x66, 0xAE, text)
                                     : expect({0x0A, 0x5E}, 3, 0x0A, 0xAE, text);
        if (r) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", text);
        *value = reply[2];
      }
      return 0;
    default:  // no read form: 0
      return 0;
  }
}

// ---- settings that reach the head

uint32_t CDX4Camera::ulSetGain(uint32_t gain) {
  // Gains above 255 are held at 255. The scale is inverted: 0 gives code 800, 100 gives 800 -
  // 313.7, cut to 486, and 255 comes out at the bottom of the range. The code goes to register 32,
  // while the mirror of register 3 and LOG_REG_GAIN keep the unscaled gain.
  gain = std::min<uint32_t>(gain, 255);
  const uint32_t code = static_cast<uint32_t>(800.0 - gain * 3.1372549019607843);
  if (_ulWriteRegister(32, code)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetGain");
  if (ulMirrorWrite(3, gain, true)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetGain");
  return ulStoreU32("LOG_REG_GAIN", gain);
}

// The offset is only kept as a property, held at 255 at most; no register is written.
uint32_t CDX4Camera::ulSetOffset(uint32_t offset) { return ulStoreU32("LOG_REG_OFFSET", std::min<uint32_t>(offset, 255)); }

uint32_t CDX4Camera::ulSetBinning(uint32_t horizontal, uint32_t vertical) {
  // A factor other than 1, 2, 4 or 8 becomes 1 without an error, so a request for 3 by 2 is set as
  // 1 by 2.
  const auto valid = [](uint32_t b) { return b == 1 || b == 2 || b == 4 || b == 8 ? b : 1u; };
  horizontal = valid(horizontal);
  vertical = valid(vertical);
  // The chain stops at the first failure. The normal integration time comes last because it is
  // worked out from the IMAGE_BINNING property.
  if (_ulWriteRegister(8, horizontal) || _ulWriteRegister(9, vertical) ||
      CBasisCamera::ulSetBinning(horizontal, vertical) || ulSetNormalIntegrationTime(0))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetBinning");
  return 0;
}

// The argument is ignored; the time follows from the binning alone. With a vertical factor of 2 it
// is 0.066667 / 2 = 0.0333335 s, and a missing or zero factor counts as 1, which avoids a division
// by zero.
uint32_t CDX4Camera::ulSetNormalIntegrationTime(double) {
  const uint32_t* binning = ulpGetProperty("IMAGE_BINNING");
  const uint32_t vertical = binning && binning[1] ? binning[1] : 1;
  return ulStoreF64("INTTIME_NORMAL", kFramePeriod / vertical);
}

uint32_t CDX4Camera::ulSetIntegrationTime(double seconds) {
  if (CBasisCamera::ulSetIntegrationTime(seconds)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetIntegrationTime");
  // The head can only count whole steps of a time base, so the time stored is the one it will
  // really integrate, which may differ a little from the request.
  const double actual = _ulSetIntegrationRegs(seconds);
  if (ulStoreF64("INTTIME_CURRENT", actual)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetIntegrationTime");
  const uint32_t* binning = ulpGetProperty("IMAGE_BINNING");
  // The frame distance starts from the transfer time, with a separate value for a vertical binning
  // of exactly 2. In mode 2 the exposure is added, in modes 3 and 4 the distance is 0, and in any
  // other mode the transfer time stands alone.
  double distance = binning && binning[1] == 2 ? mBinningTransferTime : mStdTransferTime;
  uint32_t mode = 0;
  if (_ulReadRegister(23, &mode)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetIntegrationTime");
  if (mode == 2) distance += actual;
  if (mode == 3 || mode == 4) distance = 0;
  return ulStoreF64("LOG_REG_FRAMEDISTANCE", distance);
}

namespace {
// Time base index, counter and the time the head integrates, for mode r.
void timing(uint32_t r, double t, uint32_t* base, uint32_t* counter, double* result) {
  *base = 0, *counter = 0, *result = t;
  if (r == 1) {
    // Mode 1 counts the part of the frame period that is not exposed. For 0.02 s that is 0.046667
    // s: base 2 is the first to stay below 8191 counts, with 4666 after truncation, so the result
    // is 0.066667 - 0.04666 = 0.020007 s. A time longer than the period is cut to it, which gives
    // a count of 0.
    t = std::min(t, kFramePeriod);
    for (uint32_t b = 0; b < 8; ++b) {
      if ((kFramePeriod - t) / kTimeBases[b] < 8191) {
        *base = b;
        *counter = static_cast<uint32_t>(std::max(0.0, std::trunc((kFramePeriod - t) / kTimeBases[b])));
        *result = kFramePeriod - *counter * kTimeBases[b];
        return;
      }
    }
  } else if (r == 2 || r == 3) {
    // Modes 2 and 3 count the exposure itself, rounded to the nearest step. For 0.02 s base 1
    // would need 20000 counts, so base 2 is taken with 2000. If even the 1 s base is too fine, or
    // the mode is another one, base and counter stay 0 and the time is returned unchanged.
    for (uint32_t b = 0; b < 8; ++b) {
      if (t / kTimeBases[b] < 8191) {
        *base = b;
        *counter = static_cast<uint32_t>(std::floor(t / kTimeBases[b] + 0.5));
        *result = *counter * kTimeBases[b];
        return;
      }
    }
  }
}
}  // namespace

double CDX4Camera::_ulSetIntegrationRegs(double t) {
  if (!mSerial) return t;
  uint32_t r = 0;
  if (_ulReadRegister(23, &r)) vError_Delete();
  // A time of practically zero selects mode 0. Otherwise the mode comes from register 23, and if
  // that is 0 or could not be read, from the last nonzero mode written to register 5.
  if (std::fabs(t) < 1e-10) r = 0;
  else if (r == 0) r = mIntegrationMode;
  uint32_t base = 0, counter = 0;
  double result = t;
  timing(r, t, &base, &counter, &result);
  // A failing write leaves the head as it was; the time is still the one asked for.
  if (_ulWriteRegister(5, r) || _ulWriteRegister(6, base) || _ulWriteRegister(7, counter)) vError_Delete();
  return result;
}

// Works out base and counter without sending them, for callers that place them in a message of
// their own. The time is both input and output: it comes back as the value the counter can really
// express.
uint32_t CDX4Camera::_ulCalcTimingRegs(double* seconds, uint32_t* timeBase, uint32_t* counter) {
  if (!seconds || !timeBase || !counter) return ulError_Register2(0x7500000, kDX4CameraSource, __LINE__, u"Pointer %S is Null", "_dpSeconds");
  if (std::fabs(*seconds) < 1e-10 || mIntegrationMode == 0)
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"_ulCalcTimingRegs: not implemented for zero-time mode");
  uint32_t r = 0;
  if (_ulReadRegister(23, &r)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"_ulCalcTimingRegs");
  double result = *seconds;
  timing(r, *seconds, timeBase, counter, &result);
  *seconds = result;
  return 0;
}

uint32_t CDX4Camera::_ulSetExposureSequence(uint32_t code) {
  const double t = dGetProperty("INTTIME_CURRENT");
  if (gProtocolVersion.load() != 2)
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"_ulSetExposureSequence: function requires protocol type 2");
  double factor;
  // The code is the ratio between the second and the first exposure; 0 and 1 both mean no
  // sequence.
  switch (code) {
    case 0:
    case 1: factor = 1; break;
    case 2:
    case 4:
    case 8:
    case 16: factor = code; break;
    default:
      return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"_ulSetExposureSequence: value %d not allowed!", int(code));
  }
  if (factor <= 1.1) {
    if (_ulWriteRegister(49, 0)) return ulError_Register2(kFailed, kDX4CameraSource, __LINE__, u"set sequence mode");
    return 0;
  }
  // Entry 1 takes the current time and entry 2 the multiple. With 0.01 s, code 4 and mode 2 these
  // are 0.01 s and 0.04 s, sent as base 2 with 1000 and 4000 counts. Both entries have to be
  // accepted before register 49 turns the sequence on, so the head does not start on a half-filled
  // list.
  for (uint8_t entry = 1; entry <= 2; ++entry) {
    double time = entry == 1 ? t : factor * t;
    uint32_t base = 0, counter = 0;
    if (_ulCalcTimingRegs(&time, &base, &counter))
      return ulError_Trace2(kDX4CameraSource, __LINE__, u"calculating timing for exposure sequence");
    uint8_t body[6] = {0x28, 0x36, entry, static_cast<uint8_t>(base)};
    KappaSerialControlInterface::ulKSCI_Value2Buffer(counter, body + 4, 2);
    uint8_t reply[KappaSerialControlInterface::kBufferSize] = {};
    uint32_t n = sizeof reply;
    const uint32_t r = mSerial ? mSerial->ulSendReceive(body, 6, reply, &n) : 1;
    if (r || n != 6 || reply[0] != 0x28 || reply[1] != 0xB1)
      return ulError_Register2(kFailed, kDX4CameraSource, __LINE__, u"send sequence ti");
  }
  if (_ulWriteRegister(49, 2)) return ulError_Register2(kFailed, kDX4CameraSource, __LINE__, u"set sequence mode");
  return 0;
}

uint32_t CDX4Camera::ulSetIntegrationMode(uint32_t mode) {
  struct TWrite {
    uint32_t index, value;
  };
  // The order inside a row matters, because register 30 writes several others. In mode 0 it first
  // sets register 5 to 2, which is remembered as the last nonzero mode, and then register 5 goes
  // to 0. In mode 2 the control lines and the IO port are cleared after register 30 has set them
  // to 12 and 192.
  static const std::vector<TWrite> writes[] = {
      {{30, 0}, {5, 0}}, {{30, 0}}, {{30, 1}, {29, 0}, {14, 0}}, {{30, 1}}};
  if (mode >= std::size(writes))
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"Integration mode %lu not in 0 to 3", (unsigned long)mode);
  for (const auto& w : writes[mode])
    if (_ulWriteRegister(w.index, w.value)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetIntegrationMode");
  return ulStoreU32("INTEGRATION_MODE", mode);
}

uint32_t CDX4Camera::ulSetTriggerMode(uint32_t flag, double timeoutSeconds) {
  // The timeout is stored before the head is switched to trigger mode, and is ignored when the
  // mode is turned off.
  if (flag) {
    if (qvutils::ulCamera_SetParameter(container(), "TIME_TRIGGER_TIMEOUT", &timeoutSeconds))
      return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetTriggerMode");
  }
  if (_ulWriteRegister(30, flag ? 5 : 6)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetTriggerMode");
  return 0;
}

// ---- parameters

uint32_t CDX4Camera::ulGetParameter(const char* name, void* value, int32_t* type, int32_t* count) {
  if (name && std::strcmp(name, "LOG_REG_TEMPERATURE") == 0) {
    uint32_t t = 0;
    // The temperature is fetched from the head at each request and stored in the property, so the
    // value is not one left from an earlier call. Type and count may be null.
    if (_ulReadRegister(10, &t)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"LOG_REG_TEMPERATURE");
    if (ulStoreF64("LOG_REG_TEMPERATURE", double(t))) return ulError_Trace2(kDX4CameraSource, __LINE__, u"LOG_REG_TEMPERATURE");
    if (type) *type = kPropertyF64;
    if (count) *count = 1;
    return 0;
  }
  return CBasisCamera::ulGetParameter(name, value, type, count);
}

uint32_t CDX4Camera::ulSetParameter(const char* name, const void* value, uint32_t* handled) {
  if (handled) *handled = 1;
  // With a null name or value the conversions below would read through a null pointer, so the base
  // class deals with such calls.
  if (!name || !value) return CBasisCamera::ulSetParameter(name, value, handled);
  // Copies the bytes out, since the caller's buffer is untyped and need not be aligned for a
  // 32-bit or 64-bit read.
  const auto u32 = [&](size_t at = 0) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(value) + at, 4);
    return v;
  };
  const auto f64 = [&] {
    double v;
    std::memcpy(&v, value, 8);
    return v;
  };
  uint32_t r;
  // The buffer holds the register number in its first byte and the value at offset 4, so at least
  // 8 bytes are needed. Bytes 1 to 3 are not looked at.
  if (std::strcmp(name, "DX4_REGISTER") == 0) r = _ulWriteRegister(*static_cast<const uint8_t*>(value), u32(4));
  else if (std::strcmp(name, "INTTIME_CURRENT") == 0) r = ulSetIntegrationTime(f64());
  else if (std::strcmp(name, "INTTIME_NORMAL") == 0) r = ulSetNormalIntegrationTime(f64());
  else if (std::strcmp(name, "IMAGE_BINNING") == 0) r = ulSetBinning(u32(), u32(4));
  else if (std::strcmp(name, "LOG_REG_GAIN") == 0) r = _ulWriteRegister(3, u32());
  else if (std::strcmp(name, "LOG_REG_OFFSET") == 0) r = ulSetOffset(u32());
  else if (std::strcmp(name, "FILTER_WHEEL_POS") == 0) r = ulSetFilterWheelPosition(u32());
  else if (std::strcmp(name, "START_FILTER_WHEEL") == 0) r = ulStartFilterWheel(u32());
  else if (std::strcmp(name, "WAIT_FOR_FILTER_WHEEL") == 0) r = ulWaitForFilterWheel(u32());
  else if (std::strcmp(name, "INTEGRATION_MODE") == 0) r = ulSetIntegrationMode(u32());
  else if (std::strcmp(name, "LOG_REG_EXPOSURESEQU") == 0) r = _ulSetExposureSequence(u32());
  else {
    // Names not known here are tried in the base class. If that fails the call still returns 0,
    // and only the handled flag tells the caller.
    if (CBasisCamera::ulSetParameter(name, value, handled)) {
      if (handled) *handled = 0;  // the error stays registered for a look
    }
    return 0;
  }
  if (r) return ulError_Trace2(kDX4CameraSource, __LINE__, u"SetParameter(%S)", name);
  return 0;
}

// ---- life cycle

uint32_t CDX4Camera::ulSupplementProperties() {
  if (CBasisCamera::ulSupplementProperties() || ulDeclare(dx4PropertyTable().pData()))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSupplementProperties");
  return 0;
}

uint32_t CDX4Camera::ulSetDefaults() {
  if (CBasisCamera::ulSetDefaults()) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetDefaults");
  return ulSetClassName("CDX4Camera");
}

uint32_t CDX4Camera::ulOpen() {
  if (CBasisCamera::ulOpen()) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulOpen");
  return 0;
}

uint32_t CDX4Camera::ExitHardware() {
  // The wheel thread uses the serial interface directly, so it has to be gone before the base
  // class shuts the hardware down.
  vJoinWheel(true);
  if (CBasisCamera::ExitHardware()) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ExitHardware");
  return 0;
}

uint32_t CDX4Camera::ulClose() {
  if (CBasisCamera::ulClose()) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulClose");
  return 0;
}

uint32_t CDX4Camera::ulGrab(QVIMAGEHANDLE, uint32_t) { return 0; }

uint32_t CDX4Camera::ulSetSerialInterface(KappaSerialControlInterface* serial) {
  // Only the pointer is kept and nothing here deletes it, so the interface has to outlive its use
  // by the camera and the wheel thread. Null switches the register functions to working on the
  // mirror alone.
  mSerial = serial;
  return 0;
}

uint32_t CDX4Camera::ulDoServiceCommand(uint32_t, uint32_t) {
  return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"DoServiceCommand still not implemented for DX4");
}

uint32_t CDX4Camera::ulWritePhysicalRegister(uint32_t index, uint32_t value) {
  // Only the low eight bits select the register, so 0x105 addresses register 5. Numbers from 50 to
  // 255 are then refused by the range check.
  if (_ulWriteRegister(index & 0xFF, value)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulWritePhysicalRegister");
  return 0;
}

uint32_t CDX4Camera::ulReadPhysicalRegister(uint32_t index, uint32_t* value) {
  if (_ulReadRegister(index & 0xFF, value)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulReadPhysicalRegister");
  return 0;
}

uint32_t CDX4Camera::ulSetToStandard() {
  // The ping comes first because the messages for all the others depend on the protocol it finds.
  // Base 6 with a count of 1 stands for an exposure of 0.1 s in mode 2.
  static const uint32_t writes[][2] = {{0, 1},  {1, 0},  {5, 2},  {6, 6},      {7, 1},  {8, 1}, {9, 1},
                                       {21, 0}, {22, 0}, {23, 2}, {24, 23050}, {25, 1}, {26, 1}};
  for (const auto& w : writes)
    if (_ulWriteRegister(w[0], w[1])) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetToStandard");
  return 0;
}

uint32_t CDX4Camera::ulInitHardware(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"_hIniFile in CDX4Camera::ulInitHardware");
  if (CBasisCamera::ulInitHardware(ini, section)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulInitHardware");
  uint32_t wheel = 5000;
  if (ulIniFile_ReadUnsignedLongA(ini, "CameraLink", "TIMEOUT_FILTERWHEEL", 5000, &wheel, 0)) vError_Delete();
  // The configured time can only shorten the wait; anything above 5000 ms is cut to 5000, which is
  // also the default when the entry is missing.
  mWheelTimeoutMs = std::min<uint32_t>(wheel, 5000);

  CBasisCGC* owner = pGetConnector();
  // The container has to exist before ulSetToStandard runs, or the values written there would not
  // be mirrored.
  mRegisters = std::make_unique<TRegisters>(owner ? owner : this);
  CHWRegProperty& c = mRegisters->container;
  c.ulCreateHWRegisters(kRegisterCount);
  for (uint32_t i = 0; i < kRegisterCount; ++i)
    c.vSetHWRegister("CRegisterAddressDataKappaDX4", "DX4_REGISTER", kRegisterNames[i], i, 4);

  if (ulSetToStandard()) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulInitHardware");
  // The present property value is the default, so a section without the entry keeps the gain.
  int32_t gain = int32_t(ulGetProperty("LOG_REG_GAIN"));
  if (ulIniFile_ReadLongA(ini, section, "LOG_REG_GAIN", gain, &gain) || ulSetGain(uint32_t(gain)))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulInitHardware");

  char definition[260] = {};
  if (ulIniFile_ReadStringA(ini, section, "IniRegisterDefinition", "", definition, sizeof definition, 0, nullptr) ||
      ulStoreText("DX4_REGISTER_DEFINITION", definition))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulInitHardware");
  if (definition[0]) {
    QVINIHANDLE tree = nullptr;
    if (qvutils::ulCamera_OpenIniFileFromName(container(), &tree, definition, ini)) {
      vError_Delete();  // no definition file: the 50 registers stay as made
    } else {
      // The camera moves 32-bit values in and out of its registers.
      const uint32_t r = c.ulReadIni(tree, "RegisterDefinition", sizeof(uint32_t));
      // The tree is released before the result is examined, so the error return does not leave it
      // open.
      ulIniFile_DeleteHandle(&tree);
      if (r) return ulError_Trace2(kDX4CameraSource, __LINE__, u"IniRegisterDefinition");
    }
  }

  uint32_t* mirror = ulpGetProperty("DX4_REGISTER");
  const int32_t count = lGetPropertyCount("DX4_REGISTER");
  // Lets the ini file override single registers. The number in the key is hexadecimal: register 10
  // is DirectRegisterA and register 31 is DirectRegister1F. Keys that are absent leave the value
  // from ulSetToStandard or the definition file. Only the mirror changes here; ulInitRegisters
  // carries the values to the head.
  for (int32_t i = 0; mirror && i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "DirectRegister%X", unsigned(i));
    if (!ulIniFile_EntryExistsA(ini, section, key)) continue;
    uint32_t v = mirror[i];
    if (ulIniFile_ReadUnsignedLongA(ini, section, key, v, &v, 0)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", key);
    mirror[i] = v;
    if (uint32_t(i) < kRegisterCount && ulMirrorWrite(uint32_t(i), v, false))
      return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", key);
  }
  return 0;
}

uint32_t CDX4Camera::ulInitRegisters() {
  uint32_t count = 0;
  // Before ulInitHardware there is no container, the count stays 0 and the loop is skipped.
  if (mRegisters) mRegisters->container.ulGetHWRegisterCount(&count);
  for (uint32_t i = 0; i < std::min(count, kRegisterCount); ++i) {
    // Registers 31 to 42 are not replayed, and register 44 has no write message. Register 32 is
    // still set, through the gain after the loop. As the loop runs upwards, register 30 comes
    // after 5, 14, 23, 28 and 29, so its sequence has the last word on those it writes.
    if ((i >= 31 && i <= 42) || i == 44) continue;
    uint32_t v = 0;
    if (ulMirrorRead(i, &v) || _ulWriteRegister(i, v)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulInitRegisters");
  }
  if (_ulWriteRegister(3, ulGetProperty("LOG_REG_GAIN"))) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulInitRegisters");
  if (ulGetProperty("FILTER_WHEEL_AVAIL")) {
    // The position has to be read before the wheel is homed, because the call with 0 overwrites
    // the property. Homing first gives a known starting point, from which the second call steps
    // forward to the saved place.
    const uint32_t position = ulGetProperty("FILTER_WHEEL_POS");
    if (ulSetFilterWheelPosition(0) || ulSetFilterWheelPosition(position))
      return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulInitRegisters");
  }
  return 0;
}

uint32_t CDX4Camera::ulReadIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"_hIniFile in CDX4Camera::ulReadIniFile");
  if (CBasisCamera::ulReadIniFile(ini, section)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulReadIniFile");
  ulSetNormalIntegrationTime(0);
  // The current members serve as defaults, so a missing entry leaves the transfer time as it is.
  if (ulIniFile_ReadDoubleA(ini, section, "StdTransferTime", mStdTransferTime, &mStdTransferTime) ||
      ulIniFile_ReadDoubleA(ini, section, "BinningTransferTime", mBinningTransferTime, &mBinningTransferTime))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulReadIniFile");
  return 0;
}

uint32_t CDX4Camera::ulWriteIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"_hIniFile in CDX4Camera::ulWriteIniFile");
  if (CBasisCamera::ulWriteIniFile(ini, section)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulWriteIniFile");
  const uint32_t* mirror = ulpGetProperty("DX4_REGISTER");
  const int32_t count = lGetPropertyCount("DX4_REGISTER");
  for (int32_t i = 0; mirror && i < count; ++i) {
    char key[32];
    // Uses the same hexadecimal keys that ulInitHardware looks for, so a saved file restores the
    // registers on the next start.
    std::snprintf(key, sizeof key, "DirectRegister%X", unsigned(i));
    if (ulIniFile_WriteUnsignedLongA(ini, section, key, mirror[i], 0)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"%S", key);
  }
  return 0;
}

// ---- filter wheel

uint32_t CDX4Camera::ulCheckWheelPosition(uint32_t p, const char* function) {
  // Both limits are valid positions. The function name is only used in the message, to tell which
  // of the two callers refused the position.
  const uint32_t minimum = ulGetProperty("FILTER_WHEEL_MIN"), maximum = ulGetProperty("FILTER_WHEEL_MAX");
  if (p < minimum || p > maximum)
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__,
                             u"Min/Max in FilterPosition not valid (Min: %ld, Max: %ld, req. Pos: %ld) in Function "
                             u"CDX4Camera::%S",
                             long(minimum), long(maximum), long(p), function);
  return 0;
}

// Pulses the home or step line and waits for the wheel. The thread talks to the serial
// interface directly; a caller goes through the registers (mirror of the lines, IO port).
uint32_t CDX4Camera::ulPulse(bool home, bool thread) {
  // The thread uses the pointer that ulStartFilterWheel put into the block, so a later
  // ulSetSerialInterface does not change the link in the middle of a move.
  KappaSerialControlInterface* s = thread ? mWheel.serial : mSerial;
  // Returns true only when the thread was told to stop. The flag is checked under the mutex, so a
  // stop set just before the wait is noticed at once; a caller's sleep always runs its full time.
  const auto sleep = [&](uint32_t ms) {  // the thread's sleeps end early when it is stopped
    if (!thread) return ulMutex_Sleep(ms), false;
    std::unique_lock lock(mWheelMutex);
    return mWheelDone.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mWheelStop.load(); });
  };
  const auto lines = [&](uint8_t* c) -> uint32_t {
    if (!thread) {
      uint32_t v = 0;
      const uint32_t r = _ulReadRegister(29, &v);
      *c = static_cast<uint8_t>(v);
      return r;
    }
    std::lock_guard link(s->linkMutex());
    return s->ulGetControlLines(c);
  };
  const auto setLines = [&](uint8_t c) -> uint32_t {
    if (!thread) return _ulWriteRegister(29, c);
    std::lock_guard link(s->linkMutex());
    return s->ulSetControlLines(c);
  };
  const auto ioPort = [&](uint32_t* io) -> uint32_t {
    if (!thread) return _ulReadRegister(14, io);
    uint8_t b = 0;
    const uint32_t r = s->ulKSCI_GetByte(KSCI_IO_PORT, &b);
    *io = b;
    return r;
  };
  uint8_t c = 0;
  if (lines(&c)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel: control lines");
  // Bit 3 is the home line and bit 2 the step line; the other one is cleared so that the two are
  // never raised together. With lines at 0x03 a home pulse sends 0x0B and a step pulse 0x07, and
  // the end of the pulse goes back to 0x03.
  const uint8_t pulse = home ? static_cast<uint8_t>((c & ~0x04) | 0x08) : static_cast<uint8_t>((c & ~0x08) | 0x04);
  if (setLines(pulse)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel: pulse");
  if (sleep(10)) return 0;
  uint32_t io = 0;
  if (ioPort(&io)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel: IO port");
  // Bit 0 of the IO port, sampled 10 ms into the pulse, decides how to wait: if it is set the bit
  // is polled until it clears, otherwise a fixed time is spent.
  const bool moving = io & 1;
  if (sleep(100)) return 0;
  if (setLines(static_cast<uint8_t>(c & ~0x0C))) return ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel: pulse end");
  const uint32_t limit = home ? 2500 : 500;
  // Without a sign of movement there is nothing to poll, so the full limit is waited, 2.5 s for
  // home and half a second for a step.
  if (!moving) {
    sleep(limit);
    return 0;
  }
  const uint32_t start = ulTimeGetTime();
  for (;;) {
    if (ioPort(&io)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel: IO port");
    // The unsigned difference stays right when the 32-bit clock wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms. Reaching the limit counts as finished and is not reported as an error.
    if (!(io & 1) || ulTimeGetTime() - start > limit) return 0;
    if (sleep(10)) return 0;
  }
}

uint32_t CDX4Camera::ulMoveWheel(uint32_t from, uint32_t to, bool thread) {
  // The wheel is only stepped forward. From 2 to 5 takes three steps; from 5 to 2 it goes home and
  // then makes two steps; position 0 is a home pulse alone. Each pulse waits for the wheel before
  // the next one starts.
  uint32_t steps = to;
  if (to == 0) {
    steps = 0;
    if (ulPulse(true, thread)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel: home");
  } else if (from < to) {
    steps = to - from;
  } else if (ulPulse(true, thread)) {
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel: home");
  }
  for (uint32_t i = 0; i < steps && !(thread && mWheelStop.load()); ++i)
    if (ulPulse(false, thread)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel: step");
  return 0;
}

uint32_t CDX4Camera::ulSetFilterWheelPosition(uint32_t position) {
  if (!ulGetProperty("FILTER_WHEEL_AVAIL")) {
    if (position == 0) return 0;
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"No wheel available");
  }
  vJoinWheel(false);  // a move of the wheel thread ends first
  const uint32_t current = std::atomic_ref<uint32_t>(*ulpGetProperty("FILTER_WHEEL_POS")).load();
  // Position 0 is never skipped, even when it is the current one, because homing is how the wheel
  // gets back to a known place.
  if (position == current && position != 0) return 0;
  if (ulCheckWheelPosition(position, "ulSetFilterWheelPosition")) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetFilterWheelPosition");
  // Without the serial channel the position is only kept: ulInitRegisters moves the wheel there.
  if (mSerial && ulMoveWheel(current, position, false)) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulSetFilterWheelPosition");
  // Stored only after the move has succeeded, so after a failure the property still names the old
  // position.
  std::atomic_ref<uint32_t>(*ulpGetProperty("FILTER_WHEEL_POS")).store(position);
  vSettleWheelBlock(position);
  return 0;
}

uint32_t CDX4Camera::ulStartFilterWheel(uint32_t position) {
  if (!ulGetProperty("FILTER_WHEEL_AVAIL")) {
    if (position == 0) return 0;
    return ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"No wheel available");
  }
  uint32_t* start = ulpGetProperty("START_FILTER_WHEEL");
  uint32_t* pos = ulpGetProperty("FILTER_WHEEL_POS");
  if (!start || !pos) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulStartFilterWheel");
  const uint32_t current = std::atomic_ref<uint32_t>(*pos).load();
  if (position == current && position != 0) {
    // Nothing has to move, but the block may still hold an older target. It is settled only while
    // no thread is running, since the thread takes its target from it.
    if (std::atomic_ref<uint32_t>(*start).load() == 0) vSettleWheelBlock(position);
    return 0;
  }
  if (ulCheckWheelPosition(position, "ulStartFilterWheel")) return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulStartFilterWheel");
  // A move under way is left to finish, and the new position is not queued.
  if (std::atomic_ref<uint32_t>(*start).load() == 1) return 0;
  if (!mSerial) {  // kept for ulInitRegisters, as a synchronous move without the channel
    std::atomic_ref<uint32_t>(*pos).store(position);
    vSettleWheelBlock(position);
    return 0;
  }
  vJoinWheel(false);  // the last thread has ended; collect it
  mWheel.serial = mSerial;
  mWheel.target = position;
  mWheel.current = current;
  mWheel.startFlag = start;
  mWheel.position = pos;
  mWheelStop = false;
  // The flag goes up before the thread exists. Set afterwards, it could overwrite the 0 a quick
  // thread stores at its end, and later starts would then be ignored as if a move were still
  // running.
  std::atomic_ref<uint32_t>(*start).store(1);
  mWheelThread = std::thread([this] { vWheelThread(); });
  return 0;
}

void CDX4Camera::vWheelThread() {
  if (!mWheel.serial || ulMoveWheel(mWheel.current.load(), mWheel.target.load(), true)) {
    if (!mWheel.serial) ulError_Register2(kBadParam, kDX4CameraSource, __LINE__, u"filter wheel: no serial control interface");
    ulError_Trace2(kDX4CameraSource, __LINE__, u"filter wheel thread");
    vError_Delete();  // the thread's error has no caller; the wheel reports the target as reached
  }
  {
    // The result is published under the mutex ulWaitForFilterWheel waits on. Otherwise the change
    // could fall between its check and its sleep, and it would run into the timeout. The start
    // flag is cleared last, once the position is already correct.
    std::lock_guard lock(mWheelMutex);
    mWheel.current = mWheel.target.load();
    std::atomic_ref<uint32_t>(*mWheel.position).store(mWheel.target.load());
    std::atomic_ref<uint32_t>(*mWheel.startFlag).store(0);
  }
  mWheelDone.notify_all();
}

uint32_t CDX4Camera::ulWaitForFilterWheel(uint32_t position) {
  if (position != mWheel.target.load() && ulStartFilterWheel(position))
    return ulError_Trace2(kDX4CameraSource, __LINE__, u"ulWaitForFilterWheel");
  // Taken only after ulStartFilterWheel has returned, as that function may lock the same mutex in
  // vSettleWheelBlock.
  std::unique_lock lock(mWheelMutex);
  // Also returns at once when the move ended before the wait began, because the condition is
  // tested first.
  if (!mWheelDone.wait_for(lock, std::chrono::milliseconds(mWheelTimeoutMs),
                           [&] { return mWheel.current.load() == mWheel.target.load(); }))
    return ulError_Register2(kDeviceFailed, kDX4CameraSource, __LINE__, u"time out during filter wheel position");
  lock.unlock();
  // The target 0xFFFF is not a position and is kept out of the property.
  if (mWheel.target.load() != 0xFFFF) ulStoreU32("FILTER_WHEEL_POS", mWheel.target.load());
  ulStoreU32("WAIT_FOR_FILTER_WHEEL", 0);
  return 0;
}

// The block names the wheel's place once no move is pending, so a later wait does not
// report an older target.
void CDX4Camera::vSettleWheelBlock(uint32_t position) {
  // Target and current change together under the mutex, so a waiting thread does not see one new
  // and one old value and take it for a pending move.
  std::lock_guard lock(mWheelMutex);
  mWheel.target = position;
  mWheel.current = position;
}

// Must not be called on the wheel thread, which would then wait for itself. With stop the thread
// ends at its next sleep or step; without it the move runs to its end before this returns.
void CDX4Camera::vJoinWheel(bool stop) {
  if (!mWheelThread.joinable()) return;
  if (stop) {
    {
      // Setting the flag under the mutex makes sure that a thread about to sleep either sees it or
      // receives the notification that follows.
      std::lock_guard lock(mWheelMutex);
      mWheelStop = true;
    }
    mWheelDone.notify_all();
  }
  mWheelThread.join();
}

}  // namespace framecam

/*
 * Checks the framing, retries, message table and port settings of a serial control channel against
 * a simulated head. Channel ties the pieces together: TLinkWorld supplies the head and an ini
 * file, the TTestSerial attached to that head reads the ini, and exchange sends one body and hands
 * back the body of the reply. The tests compare what the caller got with the head's own log of
 * frames, which shows the number of tries and that refused calls sent nothing. After an expected
 * failure the error text is compared and then cleared with vError_Delete.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KappaTestWorld.h"

namespace {

using camsim::TBytes;
using kappatest::errorText;

// An open serial channel to a head answering in protocol version 2.
struct Channel {
  explicit Channel(camsim::CDX4HeadSim::TOptions options = {2}, const std::string& extraKeys = "")
      : world(options, extraKeys), serial(&world.head) {
    EXPECT_EQ(serial.ulReadIni(world.cameraIni.c_str(), "CameraLink"), 0u) << errorText();
    EXPECT_NE(serial.pGetSerialRef(), nullptr);
    // The channel gets the head's version directly instead of by a ping, so the head's log holds
    // nothing but the frames a test sends itself.
    serial.vSetProtocolVersion(options.protocolVersion);
  }
  uint32_t exchange(const TBytes& body, TBytes* reply) {
    uint8_t buffer[260] = {};
    // The length goes in as the room in the buffer and comes back as the size of the reply body.
    uint32_t length = sizeof buffer;
    const uint32_t r = serial.ulSendReceive(body.data(), uint32_t(body.size()), buffer, &length);
    // A failed exchange empties the reply, so bytes of an earlier exchange cannot pass for an
    // answer.
    if (reply) reply->assign(buffer, buffer + (r ? 0 : length));
    return r;
  }
  std::vector<TBytes> framesFromHost() {
    std::vector<TBytes> frames;
    for (const auto& f : world.head.log())
      if (f.fromHost) frames.push_back(f.frame);
    return frames;
  }
  // serial keeps a pointer to world.head, so world has to be declared first: it is then built
  // before serial and destroyed after it.
  kappatest::TLinkWorld world;
  kappatest::TTestSerial serial;
};

std::string readAll(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty string, and the search in the calling test then
  // fails.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The two framed examples, byte for byte: a body with 0x55 is stuffed and summed with
// its stuffing byte; a reply is read, checked and handed back as its body.
TEST(SerialControl, FramesAndUnframesMessagesByteForByte) {
  Channel c;
  TBytes reply;
  ASSERT_EQ(c.exchange({0x28, 0x30, 0x55}, &reply), 0u) << errorText();
  ASSERT_EQ(c.framesFromHost().size(), 1u);
  // The third byte counts the bytes between the zeros and the checksum: 03 04 28 30 55 AA are 6.
  // The stuffing byte AA is counted and summed like the others: 03+04+28+30+55+AA = 15E, of which
  // the low byte 5E is sent.
  EXPECT_EQ(c.framesFromHost()[0], (TBytes{0x55, 0x33, 0x06, 0x00, 0x00, 0x00, 0x03, 0x04, 0x28, 0x30, 0x55, 0xAA, 0x5E}));
  EXPECT_EQ(reply, (TBytes{0x28, 0xAE, 0x55}));  // the head's stuffed 0x55 comes back unstuffed

  c.world.head.vClearLog();
  ASSERT_EQ(c.exchange({0x28, 0x30, 0x05}, &reply), 0u) << errorText();
  const auto log = c.world.head.log();
  ASSERT_EQ(log.size(), 2u);
  // This body holds no 0x55, so nothing is stuffed: the count is 5 and 03+04+28+AE+05 gives the
  // checksum E2.
  EXPECT_EQ(log[1].frame, (TBytes{0x55, 0x33, 0x05, 0x00, 0x00, 0x00, 0x03, 0x04, 0x28, 0xAE, 0x05, 0xE2}));
  EXPECT_EQ(reply, (TBytes{0x28, 0xAE, 0x05}));

  // The trace of the traffic lands in the information log.
  const std::string trace = readAll(qvtest::reportDir() / "qvutils_info.log");
  // The trace holds raw frames with header, stuffing and checksum, not bodies. Searching for them
  // lets other entries stand around them in the log.
  EXPECT_NE(trace.find("clSerialWrite:55 33 06 00 00 00 03 04 28 30 55 AA 5E "), std::string::npos) << trace;
  EXPECT_NE(trace.find("clSerialRead:55 33 05 00 00 00 03 04 28 AE 05 E2 "), std::string::npos) << trace;
}

// A faulty reply is tried again (three tries in all); a bad length byte is refused
// before anything is read for it and the port's rest is flushed.
TEST(SerialControl, FaultyRepliesAreRetriedThreeTimes) {
  // faults is the number of successive replies the head spoils; code and text are what the caller
  // must see once the tries are over.
  struct Case {
    const char* what;
    void (*fault)(camsim::CDX4HeadSim&, int);
    int faults;
    uint32_t code;
    std::string text;
  };
  // These lambdas capture nothing, which lets them convert to the plain function pointer in Case.
  const auto corrupt = [](camsim::CDX4HeadSim& h, int n) { h.vCorruptChecksums(n); };
  const auto drop = [](camsim::CDX4HeadSim& h, int n) { h.vDropReplies(n); };
  const auto shortLength = [](camsim::CDX4HeadSim& h, int n) { h.vBadLengthBytes(n, 0x01); };
  // Read as a signed byte 0xF0 is -16, the number in the expected error text.
  const auto negativeLength = [](camsim::CDX4HeadSim& h, int n) { h.vBadLengthBytes(n, 0xF0); };
  // Three faults in a row use up the tries, fewer are hidden from the caller. In the checksum text
  // E2 is the sum over 03 04 28 AE 05, and 1D, its bitwise complement, is what arrived instead.
  const Case cases[] = {
      {"one bad checksum", corrupt, 1, 0, ""},
      {"two dropped replies", drop, 2, 0, ""},
      {"one length byte of 1", shortLength, 1, 0, ""},
      {"one length byte of 0xF0", negativeLength, 1, 0, ""},
      {"three bad checksums", corrupt, 3, 0x7000000, "CheckSUM Error: Need: E2 Received: 1D"},
      {"three bad length bytes", negativeLength, 3, 0x7000000, "Reply length byte -16 not in 2 to 253"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets a new head, so neither leftover faults nor logged frames reach the next one.
    Channel c;
    k.fault(c.world.head, k.faults);
    TBytes reply;
    EXPECT_EQ(c.exchange({0x28, 0x30, 0x05}, &reply), k.code);
    // A success takes one try more than there were faults: two dropped replies mean three frames,
    // the last one answered. A failure stops at three.
    const size_t tries = k.code ? 3 : size_t(k.faults) + 1;
    EXPECT_EQ(c.framesFromHost().size(), tries);
    if (k.code) {
      EXPECT_EQ(errorText(), k.text);
      vError_Delete();
    } else {
      EXPECT_EQ(reply, (TBytes{0x28, 0xAE, 0x05}));
    }
    // The link is clean afterwards: the next exchange needs one try.
    c.world.head.vClearLog();
    EXPECT_EQ(c.exchange({0x28, 0x31}, &reply), 0u) << errorText();
    EXPECT_EQ(c.framesFromHost().size(), 1u);
  }
}

TEST(SerialControl, BadArgumentsSendNothing) {
  Channel c;
  // One byte more than the longest body allowed.
  const TBytes long23(23, 0x01);
  EXPECT_EQ(c.exchange(long23, nullptr), 0x5100000u);
  EXPECT_EQ(errorText(), "Message length with 23 not in 1 to 22");
  uint32_t value = 0;
  EXPECT_EQ(c.serial.ulKSCI_SendRegisterPLD(0x8000, 1, 3, &value, nullptr), 0x5100000u);
  EXPECT_EQ(errorText(), "ulKSCI_SendRegisterPLD message length (3) only 1,2 or 4 are valid!");
  const uint8_t bytes[8] = {};
  EXPECT_EQ(c.serial.ulKSCI_SetValue(framecam::KSCI_IO_PORT, bytes, 3, nullptr, 0), 0x5100000u);
  EXPECT_EQ(c.serial.ulKSCI_SetValue(framecam::KSCI_NO_MESSAGE, bytes, 1, nullptr, 0), 0x5100000u);
  EXPECT_EQ(errorText(), "Unknown Message Number 10 (max. 1584)");
  // The arguments are checked before any traffic, so none of the four refused calls above left a
  // frame with the head.
  EXPECT_TRUE(c.framesFromHost().empty());

  uint8_t packed[4] = {};
  // The low bytes are packed with the highest first: with a length of 2, 0x12345678 keeps 0x5678
  // and becomes 56 78.
  EXPECT_EQ(framecam::KappaSerialControlInterface::ulKSCI_Value2Buffer(0x12345678, packed, 2), 0u);
  EXPECT_EQ(packed[0], 0x56);
  EXPECT_EQ(packed[1], 0x78);
  EXPECT_EQ(framecam::KappaSerialControlInterface::ulKSCI_Value2Buffer(0x12345678, packed, 3), 0x5100000u);
  // The refused length 3 has left the buffer as it was, so the two bytes packed before still read
  // back as 0x5678.
  EXPECT_EQ(framecam::KappaSerialControlInterface::ulKSCI_Buffer2Value(packed, 2), 0x5678u);
  vError_Delete();
}

// The table of version 3 differs in its first four entries; the reply is examined.
TEST(SerialControl, TableMessagesOfProtocolVersion3) {
  Channel c({3});
  uint16_t gain = 0;
  ASSERT_EQ(c.serial.ulKSCI_SetWord(framecam::KSCI_MANUAL_GAIN, 0x0123, &gain), 0u) << errorText();
  EXPECT_EQ(gain, 0x0123);
  ASSERT_EQ(c.serial.ulKSCI_GetWord(framecam::KSCI_MANUAL_GAIN, &gain), 0u) << errorText();
  EXPECT_EQ(gain, 0x0123);
  // Starts at 0xFF so that the 0 expected below can only come from the reply.
  uint8_t port = 0xFF;
  ASSERT_EQ(c.serial.ulKSCI_GetByte(framecam::KSCI_IO_PORT, &port), 0u) << errorText();
  EXPECT_EQ(port, 0);
  // A word goes out high byte first, 0x0123 as 01 23, and a get carries no value. The list is
  // compared before the two refused gets below, whose frames would add to it.
  EXPECT_EQ(c.world.head.hostBodies(),
            (std::vector<TBytes>{{0x14, 0x01, 0x01, 0x23}, {0x14, 0x51}, {0xA0, 0x04}}));
  // The head refuses its test pattern ("not executable"), and knows no digital gain
  // under this number ("not available"); neither reply is taken as a value.
  EXPECT_EQ(c.serial.ulKSCI_GetByte(framecam::KSCI_TEST_PATTERN, &port), 0x7000000u);
  EXPECT_EQ(errorText(), "Command Test Pattern 9 (90, 2) not executable");
  EXPECT_EQ(c.serial.ulKSCI_GetByte(framecam::KSCI_DIGITAL_GAIN, &port), 0x7000000u);
  EXPECT_EQ(errorText(), "Command Set/Get Digital Gain 4 (70, 15) not available");
  vError_Delete();
}

TEST(SerialControl, PortSettingsAreChecked) {
  struct Case {
    const char* keys;
    uint32_t code;
    std::string text;
  };
  // Without keys the channel falls back on the names SERIAL and COM1, which match no interface
  // here. The two bad speeds fail with different codes, 100000 as not implemented and 921600 as
  // not supported.
  const Case cases[] = {
      {"MANUFACTURER=Simulated Vendor\r\nCLPORT=SIM0\r\nSPEED=9600\r\n", 0, ""},
      {"", 0x7000000, "Interface for SERIAL (Port: COM1) not implemented."},
      {"MANUFACTURER=Simulated Vendor\r\nCLPORT=SIM7\r\n", 0x7000000,
       "Interface for Simulated Vendor (Port: SIM7) not implemented."},
      {"MANUFACTURER=Simulated Vendor\r\nCLPORT=SIM0\r\nSPEED=100000\r\n", 0x7000000,
       "COM Speed 100000 not implemented."},
      {"MANUFACTURER=Simulated Vendor\r\nCLPORT=SIM0\r\nSPEED=921600\r\n", 0x5100000,
       "Function: ulReadIni, Error: Baudrate: 921600 not supported"},
  };
  kappatest::TLinkWorld world({2});
  for (const auto& k : cases) {
    SCOPED_TRACE(k.keys);
    const std::string ini = kappatest::writeFile("case.ini", std::string("[CameraLink]\r\n") + k.keys);
    kappatest::TTestSerial serial(&world.head);
    EXPECT_EQ(serial.ulReadIni(ini.c_str(), "CameraLink"), k.code) << errorText();
    if (k.code) {
      EXPECT_EQ(errorText(), k.text);
    }
    // The interface is looked up before the speed is checked, so both speed failures leave the
    // serial reference set, while an unknown manufacturer or port leaves it null.
    EXPECT_EQ(serial.pGetSerialRef() != nullptr, k.code == 0 || k.code == 0x5100000 || k.text.starts_with("COM"));
    vError_Delete();
  }
  // The time-out keys only lower the camera's own time-outs.
  {
    // 9000 ms for the first byte is above the built-in 2000 and has no effect, 20 ms for reading
    // is lower and taken, and the write time-out has no key and stays at 1000.
    const std::string ini = kappatest::writeFile(
        "timeouts.ini", "[CameraLink]\r\nCLPORT=no\r\nTIMEOUT_FIRSTBYTE=9000\r\nTIMEOUT_READ=20\r\n");
    kappatest::TTestSerial serial(&world.head);
    ASSERT_EQ(serial.ulReadIni(ini.c_str(), "CameraLink"), 0u);
    EXPECT_EQ(serial.timeouts().firstByteMs, 2000u);
    EXPECT_EQ(serial.timeouts().readMs, 20u);
    EXPECT_EQ(serial.timeouts().writeMs, 1000u);
  }
  // Without a link every exchange echoes the body with the length 260.
  const std::string ini = kappatest::writeFile("nolink.ini", "[CameraLink]\r\nCLPORT=no\r\n");
  kappatest::TTestSerial serial(&world.head);
  ASSERT_EQ(serial.ulReadIni(ini.c_str(), "CameraLink"), 0u);
  EXPECT_EQ(serial.pGetSerialRef(), nullptr);
  uint8_t reply[260] = {};
  // The 3 passed in does not limit the result: without a link the returned length is 260, so it
  // says nothing about the size of a real answer.
  uint32_t length = 3;
  const uint8_t ping[1] = {0x01};
  EXPECT_EQ(serial.ulSendReceive(ping, 1, reply, &length), 0u);
  EXPECT_EQ(length, 260u);
  EXPECT_EQ(reply[0], 0x01);
  // The serial object was still given this head, so the empty log shows that the echo came from
  // the channel itself.
  EXPECT_TRUE(world.head.log().empty());
}

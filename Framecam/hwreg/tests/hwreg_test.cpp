#include <gtest/gtest.h>

#include <cstring>

#include "CHWRegProperty.h"
#include "CHWRegister.h"
#include "CRegisterAddressData.h"
#include "HWEasyTools.h"
#include "HWRegTestSupport.h"

using namespace framecam;
using hwregtest::Bytes;
using hwregtest::errorText;

TEST(HWEasyTools, GrayCodeAndBitMasks) {
  struct Case {
    uint32_t value, gray;
  };
  for (Case c : {Case{0, 0}, {5, 7}, {7, 4}, {8, 12}, {0x80000000u, 0xC0000000u}, {0xFFFFFFFFu, 0x80000000u}}) {
    uint32_t out = 1;
    ASSERT_EQ(ulGetGrayCode(c.value, &out), 0u);
    EXPECT_EQ(out, c.gray) << c.value;
    ASSERT_EQ(ulGetFromGrayCode(c.gray, &out), 0u);
    EXPECT_EQ(out, c.value) << c.gray;
  }
  struct Mask {
    uint32_t number, mask;
  };
  for (Mask m : {Mask{0, 0}, {1, 1}, {4, 8}, {31, 0x40000000u}}) {
    uint32_t out = 99;
    ASSERT_EQ(ulGetBitMask(m.number, &out), 0u);
    EXPECT_EQ(out, m.mask) << m.number;
  }
  for (Mask m : {Mask{0, 0}, {2, 12}, {3, 8}, {31, 0x80000000u}}) {
    uint32_t out = 99;
    ASSERT_EQ(ulGetBitNumber(m.mask, &out), 0u);
    EXPECT_EQ(out, m.number) << m.mask;
  }
}

TEST(HWEasyTools, BadArgumentsAreRefused) {
  uint32_t out = 0;
  EXPECT_EQ(ulGetBitMask(32, &out), 0x5100000u);
  EXPECT_EQ(errorText(), "Condition \"_ulNumber < 32\" is false");
  EXPECT_EQ(ulGetGrayCode(1, nullptr), 0x7500000u);
  EXPECT_EQ(errorText(), "Pointer _ulpGray is Null");
  EXPECT_EQ(ulGetFromGrayCode(1, nullptr), 0x7500000u);
  EXPECT_EQ(ulGetBitNumber(1, nullptr), 0x7500000u);
  vError_Delete();
}

// Requests and replies of the DX3 camera, written out byte by byte.
TEST(RegisterAddressData, Dx3RequestsAndReplies) {
  struct Case {
    uint32_t address, length;
    Bytes data, request;
  };
  for (const Case& c : {Case{5, 1, {0x3C}, {0x4A, 0x3C}}, Case{0, 1, {0xFF}, {0x40, 0xFF}},
                        Case{0x7F, 2, {0x34, 0x12}, {0x3E, 0x34, 0x12}}}) {
    CRegisterAddressDataKappaDX3 dx3;
    dx3.vSetAddress(c.address);
    dx3.vSetLength(c.length);
    for (uint32_t write : {0u, 1u}) {
      uint8_t out[16] = {};
      uint32_t length = 0;
      ASSERT_EQ(dx3.ulGetSendData(out, &length, sizeof out, write, c.data.data(), c.length), 0u) << errorText();
      EXPECT_EQ(Bytes(out, out + length), c.request) << c.address;
    }
  }
  CRegisterAddressDataKappaDX3 dx3;
  dx3.vSetAddress(5);
  dx3.vSetLength(2);
  const Bytes reply{0x4A, 0x99, 0x88};
  uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  uint32_t length = 0;
  ASSERT_EQ(dx3.ulSetReceiveData(out, &length, sizeof out, reply.data(), 3), 0u);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x99, 0x88, 0xEE, 0xEE}));
}

TEST(RegisterAddressData, Dx3RefusesShortBuffersAndWrongReplies) {
  CRegisterAddressDataKappaDX3 dx3;
  dx3.vSetLength(2);
  uint8_t buffer[8] = {};
  uint32_t length = 0;
  EXPECT_EQ(dx3.ulGetSendData(buffer, &length, 2, 1, buffer, 2), 0x5100000u);
  EXPECT_EQ(errorText(), "Condition \"_ulMaxLength > ulLength\" is false");
  EXPECT_EQ(dx3.ulGetSendData(nullptr, &length, 8, 1, buffer, 2), 0x7500000u);
  EXPECT_EQ(errorText(), "Pointer _vpSendData is Null");
  EXPECT_EQ(dx3.ulGetSendData(buffer, &length, 8, 1, nullptr, 2), 0x7500000u);
  EXPECT_EQ(dx3.ulSetReceiveData(buffer, &length, 8, buffer, 2), 0x5100000u);
  EXPECT_EQ(errorText(), "Condition \"_ulReceiveDataLength == ulLength + 1\" is false");
  EXPECT_EQ(dx3.ulSetReceiveData(buffer, &length, 1, buffer, 3), 0x5100000u);
  EXPECT_EQ(errorText(), "Condition \"_ulMaxLength >= ulLength\" is false");
  EXPECT_EQ(dx3.ulSetReceiveData(buffer, &length, 8, nullptr, 3), 0x7500000u);
  vError_Delete();

  // The basic and DX4 kinds build no request.
  CRegisterAddressDataBasic basic;
  CRegisterAddressDataKappaDX4 dx4;
  for (CRegisterAddressDataBasic* kind : {&basic, static_cast<CRegisterAddressDataBasic*>(&dx4)}) {
    length = 7;
    EXPECT_EQ(kind->ulGetSendData(buffer, &length, 8, 1, buffer, 1), 0u);
    EXPECT_EQ(length, 0u);
  }
}

TEST(HWRegister, SetRegisterPlacesItInTheMirror) {
  hwregtest::Instance in;
  CHWRegister reg(in.connector.get());
  reg.vSetRegister(kRegisterAddressDataKappaDX4, "DX4_REGISTER", "DX4_IO_PORT", 14, 4);
  EXPECT_EQ(reg.ulGetMemPosition(), 56u);
  ASSERT_NE(reg.pGetRegisterData(), nullptr);
  EXPECT_EQ(reg.pGetRegisterData()->ulGetAddress(), 14u);
  EXPECT_STREQ(reg.pGetRegisterData()->cpGetClassName(), kRegisterAddressDataKappaDX4);
  reg.vSetRegister("Anything", nullptr, nullptr, 3, 1);  // null names are kept
  EXPECT_STREQ(reg.cpGetRegisterName(), "DX4_IO_PORT");
  EXPECT_STREQ(reg.pGetRegisterData()->cpGetClassName(), "CRegisterAddressDataBasic");

  // Without exchange only the register's bytes move between value and mirror.
  reg.vSetRegister(kRegisterAddressDataKappaDX4, nullptr, nullptr, 14, 4);
  in.regs()[13] = in.regs()[15] = 0xAAAAAAAA;
  const uint32_t value = 0x11223344;
  ASSERT_EQ(reg.ulWriteValue(&value, false), 0u) << errorText();
  EXPECT_EQ(in.regs()[14], 0x11223344u);
  EXPECT_EQ(in.regs()[13], 0xAAAAAAAAu);
  EXPECT_EQ(in.regs()[15], 0xAAAAAAAAu);
  in.regs()[14] = 0x55667788;
  uint32_t back[2] = {0, 0xBBBBBBBB};
  ASSERT_EQ(reg.ulReadValue(back, false), 0u);
  EXPECT_EQ(back[0], 0x55667788u);
  EXPECT_EQ(back[1], 0xBBBBBBBBu);

  // A DX4 register talks to no one even with the exchange flag: the camera does that itself.
  ASSERT_EQ(reg.ulWriteValue(&value, true), 0u) << errorText();
  ASSERT_EQ(reg.ulReadValue(back, true), 0u) << errorText();
  EXPECT_EQ(back[0], 0x11223344u);
  EXPECT_TRUE(in.connector->requests.empty());

  // A copy has its own address data of the same kind, the basic kind included.
  reg.vSetRegister("Basic", nullptr, nullptr, 2, 3);
  CHWRegister copy(reg);
  ASSERT_NE(copy.pGetRegisterData(), nullptr);
  EXPECT_NE(copy.pGetRegisterData(), reg.pGetRegisterData());
  EXPECT_EQ(copy.pGetRegisterData()->ulGetLength(), 3u);
  EXPECT_EQ(copy.ulGetMemPosition(), 8u);
}

// A DX3 register reached through the connector's exchange: the request goes out, the
// reply's data land in the mirror.
TEST(HWRegister, Dx3ExchangeThroughTheConnector) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  ASSERT_EQ(container.ulCreateHWRegisters(8), 8u);
  ASSERT_EQ(container.vSetHWRegister(kRegisterAddressDataKappaDX3, "DX4_REGISTER", "DX3_GAIN", 5, 1), 0u);
  in.regs()[5] = 0xAAAAAA00;

  const uint8_t gain = 0x3C;
  ASSERT_EQ(container.ulWriteHWRegisterValue(&gain, 5, true), 0u) << errorText();
  ASSERT_EQ(in.connector->requests.size(), 1u);
  EXPECT_EQ(in.connector->requests[0], (Bytes{0x4A, 0x3C}));
  EXPECT_EQ(in.regs()[5], 0xAAAAAA3Cu);

  in.connector->reply_ = [](const Bytes& q) { return Bytes{q[0], 0x99}; };
  uint8_t read = 0x11;
  ASSERT_EQ(container.ulReadHWRegisterValue(&read, 5, true), 0u) << errorText();
  EXPECT_EQ(in.connector->requests[1], (Bytes{0x4A, 0x11}));
  EXPECT_EQ(read, 0x99);
  EXPECT_EQ(in.regs()[5], 0xAAAAAA99u);

  // Writing from the mirror sends the mirror's byte.
  in.regs()[5] = 0x42;
  ASSERT_EQ(container.ulWriteHWRegister(5, true), 0u) << errorText();
  EXPECT_EQ(in.connector->requests[2], (Bytes{0x4A, 0x42}));

  // A channel set on the container takes the place of the connector's.
  std::vector<Bytes> other;
  CHWRegisterExchangeFunction channel([&](const uint8_t* q, uint32_t n, uint8_t* r, uint32_t* rn, uint32_t) {
    other.emplace_back(q, q + n);
    std::memcpy(r, q, n);
    *rn = n;
    return 0u;
  });
  container.vSetExchange(&channel);
  ASSERT_EQ(container.ulReadHWRegister(5, true), 0u) << errorText();
  EXPECT_EQ(other, (std::vector<Bytes>{{0x4A, 0x42}}));
  EXPECT_EQ(in.connector->requests.size(), 3u);
}

TEST(HWRegister, FailedExchangesLeaveTheMirror) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  container.ulCreateHWRegisters(6);
  container.vSetHWRegister(kRegisterAddressDataKappaDX3, "DX4_REGISTER", "DX3_GAIN", 5, 1);
  in.regs()[5] = 0x21;
  const uint8_t value = 0x3C;
  uint8_t read = 0;

  in.connector->fail = true;
  EXPECT_EQ(container.ulWriteHWRegisterValue(&value, 5, true), 0x7000000u);
  EXPECT_EQ(errorText(), "No reply from the head");
  EXPECT_EQ(container.ulReadHWRegisterValue(&read, 5, true), 0x7000000u);
  EXPECT_EQ(in.regs()[5], 0x21u);

  in.connector->fail = false;
  in.connector->reply_ = [](const Bytes& q) { return Bytes{q[0]}; };  // data missing
  EXPECT_EQ(container.ulReadHWRegisterValue(&read, 5, true), 0x5100000u);
  EXPECT_EQ(errorText(), "Condition \"_ulReceiveDataLength == ulLength + 1\" is false");
  EXPECT_EQ(in.regs()[5], 0x21u);

  // A DX3 register with no channel at all.
  QVDATAHANDLE h = nullptr;
  ulData_CreateHandle(&h);
  {
    framecam::CBasisCGC plain(&h);
    CHWRegister reg(&plain);
    reg.vSetRegister(kRegisterAddressDataKappaDX3, "DX4_REGISTER", "DX3_GAIN", 5, 1);
    EXPECT_EQ(reg.ulWriteValue(&value, true), 0x7000000u);
    EXPECT_EQ(errorText(), "No message exchange for register DX3_GAIN");
  }
  ulData_DeleteHandle(&h);
  vError_Delete();
}

TEST(HWRegProperty, BadIndexesAndRegistersAreRefused) {
  hwregtest::Instance in;
  CHWRegProperty container(in.connector.get());
  ASSERT_EQ(container.ulCreateHWRegisters(50), 50u);
  ASSERT_EQ(container.ulCreateLogHWRegisters(2), 2u);
  for (uint32_t i = 0; i < 50; ++i) container.vSetHWRegister(kRegisterAddressDataKappaDX4, "DX4_REGISTER", "R", i, 4);
  uint32_t value = 0;
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"set", [&] { return container.vSetHWRegister("C", "P", "N", 50, 4); }, 0x7400000,
       "Index _uiHWRegister out of range: 50<50"},
      {"write value", [&] { return container.ulWriteHWRegisterValue(&value, 50, false); }, 0x7400000,
       "Index _uiHWRegister out of range: 50<50"},
      {"read value", [&] { return container.ulReadHWRegisterValue(&value, 1000, true); }, 0x7400000,
       "Index _uiHWRegister out of range: 1000<50"},
      {"write", [&] { return container.ulWriteHWRegister(50, true); }, 0x7400000,
       "Index _uiHWRegister out of range: 50<50"},
      {"read", [&] { return container.ulReadHWRegister(51, false); }, 0x7400000,
       "Index _uiHWRegister out of range: 51<50"},
      {"log write value", [&] { return container.ulWriteLogHWRegisterValue(&value, 2, false); }, 0x7400000,
       "Index _uiLogHWRegister out of range: 2<2"},
      {"log read value", [&] { return container.ulReadLogHWRegisterValue(&value, 2, false); }, 0x7400000,
       "Index _uiLogHWRegister out of range: 2<2"},
      {"log write", [&] { return container.ulWriteLogHWRegister(3, false); }, 0x7400000,
       "Index _uiLogHWRegister out of range: 3<2"},
      {"log read", [&] { return container.ulReadLogHWRegister(2, false); }, 0x7400000,
       "Index _uiLogHWRegister out of range: 2<2"},
      {"null value", [&] { return container.ulWriteHWRegisterValue(nullptr, 1, false); }, 0x7500000,
       "Pointer _vpValue is Null"},
      {"no mirror property",
       [&] {
         container.vSetHWRegister("C", "NO_SUCH_PROPERTY", nullptr, 1, 4);
         return container.ulReadHWRegisterValue(&value, 1, false);
       },
       0x900000, "NO_SUCH_PROPERTY"},
      {"no mirror to write", [&] { return container.ulWriteHWRegisterValue(&value, 1, false); }, 0x900000,
       "NO_SUCH_PROPERTY"},
      {"no mirror and nothing sent", [&] { return container.ulWriteHWRegisterValue(&value, 1, true); }, 0x900000,
       "NO_SUCH_PROPERTY"},
      {"beyond the value area",
       [&] {
         container.pGetHWRegister(2)->vSetRegister("C", "DX4_REGISTER", nullptr, 259, 8);
         return container.ulWriteHWRegisterValue(&value, 2, false);
       },
       0x5100000, "Condition \"ulMemPosition + ulLength <= 1040\" is false"},
      {"no address data",
       [&] {
         container.ulCreateHWRegisters(3);
         return container.ulReadHWRegister(0, false);
       },
       0x5100000, "Condition \"psRegisterData\" is false"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.code) << c.what;
    EXPECT_EQ(errorText(), c.text) << c.what;
    vError_Delete();
  }
  // A register sent to the camera needs no mirror.
  container.vSetHWRegister(kRegisterAddressDataKappaDX3, "NO_SUCH_PROPERTY", "W", 1, 1);
  EXPECT_EQ(container.ulWriteHWRegisterValue(&value, 1, true), 0u) << errorText();
  EXPECT_EQ(in.connector->requests.back(), (Bytes{0x42, 0x00}));

  CHWRegister reg;
  EXPECT_EQ(reg.ulSetConnector(nullptr), 0x7500000u);
  EXPECT_EQ(errorText(), "Pointer _pConnector is Null");
  vError_Delete();
}

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "TDelivery.h"
#include "TErrorInfo.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TProofAlloc.h"

namespace {

struct FormatCase {
  int digits;
  bool decimalPlaces;
  bool endingZeros;
  bool spaces;
  double value;
  const char* text;
};

// Formats under a decimal-comma locale when the machine has one: the point must stay.
TEST(TFormatNumber, CasesIndependentOfLocale) {
  const std::string oldC = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  const FormatCase cases[] = {
      // significant digits
      {5, false, false, false, 123.456789, "123.46"},
      {5, false, true, false, 12.5, "12.500"},
      {5, false, false, false, 12.5, "12.5"},
      {5, false, false, true, 12.5, "12.5  "},
      {4, false, false, false, 100.04, "100"},
      {4, false, false, true, 100.04, "100  "},
      {4, false, false, false, 123456.7, "123457"},
      {5, false, true, false, 9.999996, "10.000"},  // rounding adds a digit in front
      {4, false, false, false, 0.00123456, "0.001235"},
      {4, false, true, false, 0.0, "0.000"},
      {4, false, false, false, 0.0, "0"},
      {4, false, false, false, -0.00001, "-0.00001"},
      {3, false, false, false, -1e-20, "-1e-20"},
      {5, false, true, false, 1.23456789e20, "1.2346e+20"},
      {5, false, false, false, 1e20, "1e+20"},
      // places after the point
      {2, true, true, false, 3.14159, "3.14"},
      {2, true, true, false, -0.001, "0.00"},
      {3, true, false, false, 2.5, "2.5"},
      {3, true, false, true, 2.5, "2.5  "},
      {3, true, false, true, 2.0, "2    "},
      {0, true, true, false, 2.5, "2"},  // round half to even
      {0, true, true, false, 1234.7, "1235"},
  };
  for (const auto& c : cases) {
    TFormatNumber f(c.digits, c.decimalPlaces);
    f.setEndingZeros(c.endingZeros);
    f.setSpaces(c.spaces);
    EXPECT_EQ(f.format(c.value), c.text) << c.digits << " " << c.decimalPlaces << " " << c.value;
  }
  std::setlocale(LC_ALL, oldC.c_str());
}

// The screen's text of a number is the file's text with the screen's sign; the file's text
// keeps the point on every screen.
TEST(TFormatNumber, TheScreenTakesTheLanguagesSignTheFileThePoint) {
  struct Case {
    bool english;
    int digits;
    bool decimalPlaces;
    double value;
    const char* screen;
    const char* file;
  } cases[] = {
      {false, 4, false, 0.85, "0,85", "0.85"},          {true, 4, false, 0.85, "0.85", "0.85"},
      {false, 5, false, 1.23456789e20, "1,2346e+20", "1.2346e+20"},
      {false, 2, true, 1000.0, "1000", "1000"},          {false, 3, true, -2.125, "-2,125", "-2.125"},
  };
  for (const Case& c : cases) {
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    const TFormatNumber f(c.digits, c.decimalPlaces);
    EXPECT_EQ(f.screen(c.value), c.screen) << c.value;
    EXPECT_EQ(f.format(c.value), c.file) << c.value;
  }
  TLanguage::setDeutsch();
}

TEST(TFormatNumber, NonFiniteValues) {
  TFormatNumber f(5, false);
  EXPECT_EQ(f.format(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(f.format(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(TProofAlloc, CountsRegisteredObjects) {
  TProofAlloc::vClear();
  int a = 0, b = 0;
  TProofAlloc::vAlloc("TPlane", 10, &a);
  TProofAlloc::vAlloc("TPlane", 20, &b);
  TProofAlloc::vAlloc("TPlane", 21, &b);  // same object again: one entry
  EXPECT_EQ(TProofAlloc::uGetCount(), 2u);
  TProofAlloc::vFree("TPlane", 30, &a);
  EXPECT_EQ(TProofAlloc::vGetOpenEntries(), std::vector<std::string>{"TPlane(21)"});
  TProofAlloc::vFree("TPlane", 31, &a);  // never registered now
  EXPECT_EQ(TProofAlloc::uGetUnmatchedFrees(), 1u);
  TProofAlloc::vFree("TPlane", 32, &b);
  EXPECT_EQ(TProofAlloc::uGetCount(), 0u);
}

struct Message {
  TDelivery* sender;
  uint32_t code;
  intptr_t value;
};

class Recorder : public TDelivery {
 public:
  std::vector<Message> got;
  std::function<void()> onMessage;
  bool bReceiveMessage(TDelivery* sender, Code code, Value value) override {
    got.push_back({sender, code, value});
    if (onMessage) onMessage();
    return true;
  }
};

TEST(TDelivery, MessagesReachConnectedReceiversOnly) {
  TDelivery sender;
  Recorder r1, r2;
  sender.vConnectReceiver(&r1);
  r2.vConnectSender(&sender);
  sender.vConnectReceiver(&r1);  // twice is once
  EXPECT_TRUE(r1.bIsSender(&sender));
  EXPECT_EQ(sender.uGetReceiverCount(), 2u);
  sender.vSendMessage(50, 7);
  ASSERT_EQ(r1.got.size(), 1u);
  EXPECT_EQ(r1.got[0].sender, &sender);
  EXPECT_EQ(r1.got[0].code, 50u);
  EXPECT_EQ(r1.got[0].value, 7);
  EXPECT_EQ(r2.got.size(), 1u);

  r1.vDisconnectSender(&sender);
  EXPECT_FALSE(sender.bIsReceiver(&r1));
  sender.vSendMessage(51, 0);
  EXPECT_EQ(r1.got.size(), 1u);
  EXPECT_EQ(r2.got.size(), 2u);
}

TEST(TDelivery, DestructionDisconnectsBothWays) {
  Recorder receiver;
  {
    TDelivery sender;
    sender.vConnectReceiver(&receiver);
    {
      Recorder other;
      sender.vConnectReceiver(&other);
      other.vConnectReceiver(&receiver);
    }
    EXPECT_EQ(sender.uGetReceiverCount(), 1u);
    EXPECT_EQ(receiver.uGetSenderCount(), 1u);
    sender.vSendMessage(1, 0);
  }
  EXPECT_EQ(receiver.uGetSenderCount(), 0u);
  EXPECT_EQ(receiver.got.size(), 1u);

  TDelivery sender;
  auto* gone = new Recorder;
  sender.vConnectReceiver(gone);
  delete gone;
  sender.vSendMessage(1, 0);  // nothing left to call
  EXPECT_EQ(sender.uGetReceiverCount(), 0u);
}

TEST(TDelivery, ReceiverMayDisconnectOthersWhileHandling) {
  TDelivery sender;
  Recorder first, second;
  sender.vConnectReceiver(&first);
  sender.vConnectReceiver(&second);
  first.onMessage = [&] { sender.vDisconnectReceiver(&second); };
  sender.vSendMessage(11, 0);
  EXPECT_EQ(first.got.size(), 1u);
  EXPECT_TRUE(second.got.empty());
}

TEST(TDelivery, CopyStartsUnconnectedAndStampsGrow) {
  TDelivery a;
  Recorder r;
  a.vConnectReceiver(&r);
  a.vSetTimeStamp();
  const uint64_t first = a.ullGetTimeStamp();
  TDelivery b(a);
  EXPECT_EQ(b.uGetReceiverCount(), 0u);
  b.vSetTimeStamp();
  EXPECT_GT(b.ullGetTimeStamp(), first);
  a = b;
  EXPECT_TRUE(a.bIsReceiver(&r));
}

TEST(TErrorInfo, CurrentEntryFollowsAdds) {
  TErrorInfo info(1234);
  EXPECT_EQ(info.ulGetStartTime(), 1234ul);
  info.vAddEntry({"a.cpp", 1, "first", 1});
  info.vAddEntry({"b.cpp", 2, "second", 1});
  EXPECT_EQ(info.uGetCurrentErrorEntry(), 1u);
}

}  // namespace

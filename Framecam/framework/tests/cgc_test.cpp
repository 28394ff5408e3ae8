/*
 * Checks the property tables byte by byte and the behaviour that the framework's objects share
 * through CBasisCGC. Table tests compare entries with bytes assembled by hand, then declare the
 * four tables in one container. Object tests reach that container by property name, find sibling
 * objects through pointer properties stored in it, and record messages in the global gHeard. Each
 * container is declared before the objects that use it, so it is deleted after them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CBasisCGC.h"
#include "TPropertyTable.h"
#include "qvutils_ini.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The index may equal entries(), which reaches the end entry, since entries() leaves that one out.
Bytes entryBytes(const void* table, size_t index) {
  const auto* p = static_cast<const unsigned char*>(table) + index * 1184;
  return Bytes(p, p + 1184);
}

// An entry's bytes as the layout gives them, written out here one field at a time.
Bytes handWritten(const char* name, Bytes typeCountFlag, const Bytes& german, const char* english) {
  // The name starts at 0, twelve bytes of type, count and flag at 32, German at 44, English at 76
  // and the unit at 108. The buffer starts as zeros, so texts copied without a terminator are
  // still ended.
  Bytes e(1184, 0);
  std::memcpy(e.data(), name, std::strlen(name));
  std::copy(typeCountFlag.begin(), typeCountFlag.end(), e.begin() + 32);
  std::copy(german.begin(), german.end(), e.begin() + 44);
  std::memcpy(e.data() + 76, english, std::strlen(english));
  return e;
}

// Leaves out the terminator; the zero-filled entry supplies it.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

struct CgcInstance {
  QVDATAHANDLE h = nullptr;
  CgcInstance() { EXPECT_EQ(ulData_CreateHandle(&h), 0u); }
  ~CgcInstance() { ulData_DeleteHandle(&h); }
};

// Adds nothing to the base class, so the tests below see the base behaviour alone.
class TestObject : public framecam::CBasisCGC {
 public:
  using CBasisCGC::CBasisCGC;
};

struct Message {
  // Held as a number, so it can still be compared after the sending object has been destroyed.
  uintptr_t sender;
  int receiver;
  uint32_t message;
  intptr_t v1, v2;
  bool operator==(const Message& o) const {
    return std::tie(sender, receiver, message, v1, v2) == std::tie(o.sender, o.receiver, o.message, o.v1, o.v2);
  }
};
// One list for all receivers, so the order between them can be checked as well. Tests that use it
// clear it first.
std::vector<Message> gHeard;
struct Receiver {
  int id;
};
void cgcHear(void* sender, void* receiver, uint32_t message, intptr_t v1, intptr_t v2) {
  gHeard.push_back({reinterpret_cast<uintptr_t>(sender), static_cast<Receiver*>(receiver)->id, message, v1, v2});
}

std::string fullErrorText() {
  char t[256] = {};
  ulError_GetMessageA(t, sizeof t, nullptr);
  return t;
}

}  // namespace

TEST(PropertyTables, EntriesAreLaidOutFieldByField) {
  const auto& common = framecam::commonPropertyTable();
  EXPECT_EQ(common.entries(), 7u);
  // Three 32-bit numbers, lowest byte first: type 14, count 1, flag 0.
  EXPECT_EQ(entryBytes(common.pData(), 0), handWritten("CLASS_CAMERA_POINTER", {14, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
                                                       text("Kamera-Instanzzeiger"), "Camera instance pointer"));
  EXPECT_EQ(entryBytes(common.pData(), 6),
            handWritten("CLASS_DEBUG", {5, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, text("Debugflag"), "Debugflag"));
  EXPECT_EQ(entryBytes(common.pData(), 7), Bytes(1184, 0));  // the end entry

  // German in Windows-1252; the unit at offset 108; flag 1.
  const framecam::TPropertyTable t{
      {"FAULTY_USE", kPropertyU32, 1, 1, "Defektpixelkorrektur ausführen?", "Execute faulty correction?", "s"}};
  // The two UTF-8 bytes of the umlaut must become the single byte FC, so the text behind it moves
  // up by one.
  Bytes expected = handWritten("FAULTY_USE", {5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                               text("Defektpixelkorrektur ausf\xFChren?"), "Execute faulty correction?");
  expected[108] = 's';
  EXPECT_EQ(entryBytes(t.pData(), 0), expected);
  // 32 characters would fill the name field from 0 to 31 and leave no byte for the terminator.
  EXPECT_THROW(framecam::TPropertyTable({{"A_NAME_OF_THIRTY_TWO_CHARACTERS_", 5, 1, 0, "", ""}}), std::length_error);
}

TEST(PropertyTables, TheFourTablesDeclareTogetherInOneContainer) {
  CgcInstance in;
  for (const auto* t : {&framecam::commonPropertyTable(), &framecam::cameraPropertyTable(),
                        &framecam::grabberPropertyTable(), &framecam::connectorPropertyTable()})
    ASSERT_EQ(ulData_SupplementProperties(&in.h, t->pData()), 0u) << fullErrorText();
  uint32_t number = 0;
  ASSERT_EQ(ulData_GetPropertyNumber(in.h, &number), 0u);
  // The sum is 108 properties.
  EXPECT_EQ(number, 7u + 67u + 28u + 6u);  // the camera's class name is a common one
  QVDataProperty* p = nullptr;
  ASSERT_EQ(ulData_FindProperty(in.h, "AOI_OVER", &p), 0u);
  // The literal is split after the escape, because the letters b and e are hexadecimal digits and
  // would otherwise be read as part of it.
  EXPECT_STREQ(p->german,
               "\xDC"
               "bersteuerungskontrollbereich");
  ASSERT_EQ(ulData_FindProperty(in.h, "INTTIME_CURRENT", &p), 0u);
  EXPECT_STREQ(p->unit, "s");
}

TEST(CommonObject, ParametersByName) {
  CgcInstance in;
  TestObject object(&in.h);
  ASSERT_EQ(object.ulSupplementProperties(), 0u) << fullErrorText();
  ASSERT_EQ(object.ulSupplementProperties(), 0u);  // a sibling declaring the same table

  EXPECT_EQ(object.ulGetParameter("NO_SUCH_NAME", nullptr, nullptr, nullptr), 0x900000u);
  EXPECT_EQ(fullErrorText().substr(0, 12), "NO_SUCH_NAME");
  vError_Delete();
  // All outputs may be null; the call then just tells whether the name is declared.
  EXPECT_EQ(object.ulGetParameter("CLASS_DEBUG", nullptr, nullptr, nullptr), 0u);

  // Starts at 7 so that the 0 expected below must have been written by the call.
  uint32_t handled = 7;
  const uint32_t one = 1;
  // Unlike reading, setting an unknown name is no error: the result is 0, and handled tells that
  // nobody took the value.
  EXPECT_EQ(object.ulSetParameter("NO_SUCH_NAME", &one, &handled), 0u);
  EXPECT_EQ(handled, 0u);

  // One value is read for a one-element property: the bytes behind it are never taken.
  uint8_t* area = object.ucpGetProperty("CLASS_DEBUG");
  ASSERT_NE(area, nullptr);
  // Marks the whole value area. Writing one 32-bit value changes bytes 0 to 3, so byte 4 must keep
  // its mark.
  std::memset(area, 0xAA, kPropertyValueSize);
  EXPECT_EQ(object.ulSetParameter("CLASS_DEBUG", &one, &handled), 0u);
  EXPECT_EQ(handled, 1u);
  EXPECT_EQ(object.ulGetProperty("CLASS_DEBUG"), 1u);
  EXPECT_EQ(area[4], 0xAA);

  EXPECT_EQ(object.ulSetParameter("CLASS_CAMERA_NAME", "DX4", nullptr), 0u);
  // The buffer is as large as a value area and filled with FF, so the terminator of the text must
  // come from the call.
  std::vector<unsigned char> buffer(kPropertyValueSize, 0xFF);
  int32_t type = 0, count = -1;
  ASSERT_EQ(object.ulGetParameter("CLASS_CAMERA_NAME", buffer.data(), &type, &count), 0u);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "DX4");
  EXPECT_EQ(type, kPropertyText);
  // A text reports count 0, while the one-element pointer property below reports 1.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(object.lGetPropertyCount("CLASS_GRABBER_POINTER"), 1);

  // A text longer than the value area is cut and ended inside it.
  const std::string longText(2000, 'x');
  EXPECT_EQ(object.ulSetParameter("CLASS_CAMERA_NAME", longText.c_str(), nullptr), 0u);
  EXPECT_EQ(std::strlen(object.cpGetProperty("CLASS_CAMERA_NAME")), kPropertyValueSize - 1);

  // The handle is read from the caller's variable at every access.
  QVDATAHANDLE first = in.h, second = nullptr;
  ASSERT_EQ(ulData_CreateHandle(&second), 0u);
  in.h = second;
  EXPECT_EQ(object.ulGetParameter("CLASS_DEBUG", nullptr, nullptr, nullptr), 0x900000u);
  // Puts the first handle back, which also lets the destructor of in delete the container it
  // created.
  in.h = first;
  EXPECT_EQ(object.ulGetProperty("CLASS_DEBUG"), 1u);
  ulData_DeleteHandle(&second);
  vError_Delete();
}

TEST(CommonObject, SiblingsAreFoundThroughTheirPointerProperties) {
  CgcInstance in;
  TestObject camera(&in.h), grabber(&in.h);
  ASSERT_EQ(camera.ulSupplementProperties(), 0u);
  EXPECT_EQ(grabber.pGetCamera(), nullptr);  // not set yet: asked again next time
  *camera.ptrGetProperty("CLASS_CAMERA_POINTER") = &camera;
  EXPECT_EQ(grabber.pGetCamera(), &camera);
  *camera.ptrGetProperty("CLASS_CAMERA_POINTER") = nullptr;
  // Once found, a sibling is not looked up again. Clearing the property does not reset this
  // pointer, so a sibling must not be used after it is destroyed.
  EXPECT_EQ(grabber.pGetCamera(), &camera);  // cached
  EXPECT_EQ(grabber.pGetConnector(), nullptr);
}

TEST(CommonObject, ReceiversAreToldInOrder) {
  CgcInstance in;
  gHeard.clear();
  Receiver a{1}, b{2};
  auto object = std::make_unique<TestObject>(&in.h);
  // Taken while the object lives, for the comparison after reset.
  const auto self = reinterpret_cast<uintptr_t>(object.get());
  ASSERT_EQ(object->ulConnectReceiver(&a, cgcHear), 0u);
  ASSERT_EQ(object->ulConnectReceiver(&b, cgcHear), 0u);
  EXPECT_EQ(object->ulConnectReceiver(&a, cgcHear), 0x5100000u);
  vError_Delete();
  ASSERT_EQ(object->ulDisconnectReceiver(&gHeard), 0u);  // never connected: nothing happens
  ASSERT_EQ(object->ulSendMessage(2001, 3, -1), 0u);
  // Connecting sends message 0 with v1 = 1 to the new receiver alone. The refused second
  // connection and the unknown disconnect leave no trace, and 2001 reaches both in the order they
  // were connected.
  EXPECT_EQ(gHeard, (std::vector<Message>{
                        {self, 1, 0, 1, 0}, {self, 2, 0, 1, 0}, {self, 1, 2001, 3, -1}, {self, 2, 2001, 3, -1}}));
  // The object goes: each receiver left is told once, in list order.
  gHeard.clear();
  object.reset();
  // Again message 0, but v1 = 0 now means that the sender is going.
  EXPECT_EQ(gHeard, (std::vector<Message>{{self, 1, 0, 0, 0}, {self, 2, 0, 0, 0}}));
}

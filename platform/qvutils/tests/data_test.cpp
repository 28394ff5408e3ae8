#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "UtilsErrorText.h"
#include "qvutils_camera.h"
#include "qvutils_data.h"
#include "qvutils_ini.h"

extern "C" uint32_t ulTestCamera_Create(QVDATAHANDLE* instance);
extern "C" uint32_t ulTestCamera_Close(QVDATAHANDLE* instance);

namespace {

using utilstest::errorText;

using Bytes = std::vector<unsigned char>;

// Writes no terminator; the end of the text comes from the zeros the entry was filled with. A name
// of 32 characters therefore fills its field completely, which the "has no end" case relies on.
// The caller must keep the text within the entry.
void putText(Bytes& entry, size_t offset, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) entry[offset + i] = static_cast<unsigned char>(text[i]);
}

// Shifts the value out lowest byte first, whatever the host's byte order: 1023 becomes FF 03 00
// 00. The cast to unsigned makes the shifts of a negative value well defined, so -1 becomes four
// FF bytes.
void putInt(Bytes& entry, size_t offset, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) entry[offset + size_t(i)] = static_cast<unsigned char>(u >> (8 * i));
}

// One declaration entry written byte by byte at the offsets of the layout: name 0,
// type 32, count 36, flag 40, German 44, English 76, unit 108, reserved 140, value 144.
Bytes entry(const std::string& name, int32_t type, int32_t count, int32_t flag, const std::string& german,
            const std::string& english, const std::string& unit, const Bytes& initial = {}) {
  // An entry has 1184 bytes, 144 of header and 1040 for the value. That area holds 130 doubles.
  Bytes e(1184, 0);
  putText(e, 0, name);
  putInt(e, 32, type);
  putInt(e, 36, count);
  putInt(e, 40, flag);
  putText(e, 44, german);
  putText(e, 76, english);
  putText(e, 108, unit);
  for (size_t i = 0; i < initial.size(); ++i) e[144 + i] = initial[i];
  return e;
}

Bytes table(const std::vector<Bytes>& entries, bool withEnd = true) {
  Bytes t;
  for (const auto& e : entries) t.insert(t.end(), e.begin(), e.end());
  // Growing the vector by one entry of zeros appends the end entry. Without it a reader has
  // nothing but its own limit to stop at.
  if (withEnd) t.resize(t.size() + 1184, 0);
  return t;
}


// Owns one container for a test. Camera calls identify an instance by the address of h, so the
// object must stay where it is while a driver is registered.
struct Container {
  QVDATAHANDLE h = nullptr;
  Container() { EXPECT_EQ(ulData_CreateHandle(&h), 0u); }
  ~Container() {
    if (h) ulData_DeleteHandle(&h);
  }
  uint32_t number() const {
    uint32_t n = 0;
    ulData_GetPropertyNumber(h, &n);
    return n;
  }
};

// The little-endian bytes of a value.
template <class T>
Bytes le(std::initializer_list<T> values) {
  Bytes b;
  for (T v : values) {
    unsigned char raw[sizeof(T)];
    // Copies the host's own representation, which matches putInt on a little-endian host.
    std::memcpy(raw, &v, sizeof v);
    b.insert(b.end(), raw, raw + sizeof v);
  }
  return b;
}

}  // namespace

TEST(PropertyContainer, EveryTypeCodeRoundTripsThroughAHandWrittenTable) {
  int probe = 0;
  // Numbers are given as raw bytes to pin their order and sign: {0x34, 0x12} must read as 0x1234,
  // {0xFE} as -2 and {0xFF, 0x0F, 0, 0} as 4095. The two text types, 9 and 15, have a count of 0.
  // The German text is split after \xDC because the following "be" would otherwise be read as more
  // hex digits.
  const Bytes t = table({
      entry("P_U8", 1, 3, 0, "", "", "", {200, 1, 2}),
      entry("P_I8", 2, 1, 0, "", "", "", {0xFE}),
      entry("P_U16", 3, 2, 0, "", "", "", {0x34, 0x12, 0xFF, 0xFF}),
      entry("P_I16", 4, 1, 0, "", "", "", {0xFF, 0xFF}),
      entry("IMAGE_OVERLOADLSB", 5, 1, 1,
            "\xDC"
            "bersteuerungswert",
            "Value of overflow", "", {0xFF, 0x0F, 0, 0}),
      entry("IMAGE_SIZE", 6, 4, 0, "", "", "", le<int32_t>({0, 1023, -1, 1359})),
      entry("P_F32", 7, 1, 0, "", "", "", le<float>({0.5f})),
      entry("INTTIME_CURRENT", 8, 1, 0, "Integrationszeit", "Integration time", "s", le<double>({0.1})),
      entry("CLASS_CAMERA_NAME", 9, 0, 0, "Kamera-Klassenname", "Camera class name", "", {'D', 'X', '4'}),
      entry("CLASS_CAMERA_POINTER", 14, 1, 0, "Kamera-Instanzzeiger", "Camera instance pointer", "",
            le<void*>({&probe})),
      entry("FAULTY_FILE", 15, 0, 0, "", "", "", {'a', 0, 0xE9, 0}),
  });
  Container c;
  ASSERT_EQ(ulData_SupplementProperties(&c.h, t.data()), 0u) << errorText();
  EXPECT_EQ(c.number(), 11u);

  EXPECT_EQ(ucpData_GetProperty(c.h, "P_U8")[0], 200);
  EXPECT_EQ(cpData_GetProperty(c.h, "P_I8")[0], -2);
  EXPECT_EQ(uspData_GetProperty(c.h, "P_U16")[0], 0x1234);
  EXPECT_EQ(spData_GetProperty(c.h, "P_I16")[0], -1);
  EXPECT_EQ(ulpData_GetProperty(c.h, "IMAGE_OVERLOADLSB")[0], 4095u);
  EXPECT_EQ(lpData_GetProperty(c.h, "IMAGE_SIZE")[2], -1);
  EXPECT_EQ(lpData_GetProperty(c.h, "IMAGE_SIZE")[3], 1359);
  EXPECT_EQ(fpData_GetProperty(c.h, "P_F32")[0], 0.5f);
  EXPECT_EQ(dpData_GetProperty(c.h, "INTTIME_CURRENT")[0], 0.1);
  EXPECT_STREQ(cpData_GetProperty(c.h, "CLASS_CAMERA_NAME"), "DX4");
  EXPECT_EQ(ptrData_GetProperty(c.h, "CLASS_CAMERA_POINTER")[0], &probe);
  // Type 15 holds two-byte characters, so {'a', 0, 0xE9, 0} is "a" followed by U+00E9, and the
  // zeros after it end the string.
  EXPECT_EQ(std::u16string(wcpData_GetProperty(c.h, "FAULTY_FILE")), u"a\u00e9");

  // The record lies as the entry did.
  QVDataProperty* p = nullptr;
  ASSERT_EQ(ulData_FindProperty(c.h, "IMAGE_OVERLOADLSB", &p), 0u);
  const auto* raw = reinterpret_cast<const unsigned char*>(p);
  // IMAGE_OVERLOADLSB is the entry at index 4, bytes 4736 to 5919 of the table. Comparing the
  // whole record also covers the texts, the flag and the unused bytes.
  EXPECT_EQ(Bytes(raw, raw + 1184), Bytes(t.begin() + 1184 * 4, t.begin() + 1184 * 5));

  // Writing through the pointers is what the next reader sees.
  *dpData_GetProperty(c.h, "INTTIME_CURRENT") = 0.25;
  ptrData_GetProperty(c.h, "CLASS_CAMERA_POINTER")[0] = nullptr;
  EXPECT_EQ(*dpData_GetProperty(c.h, "INTTIME_CURRENT"), 0.25);
  EXPECT_EQ(*ptrData_GetProperty(c.h, "CLASS_CAMERA_POINTER"), nullptr);

  // A second object declaring an overlapping table adds its new names only.
  const Bytes more = table({entry("INTTIME_CURRENT", 8, 1, 0, "", "", "", le<double>({9.0})),
                            entry("CLASS_DEBUG", 5, 1, 0, "Debugflag", "Debugflag", "")});
  ASSERT_EQ(ulData_SupplementProperties(&c.h, more.data()), 0u) << errorText();
  EXPECT_EQ(c.number(), 12u);
  // The repeated declaration carries 9.0, but the property already exists with the same type and
  // count, so the 0.25 written before stays.
  EXPECT_EQ(*dpData_GetProperty(c.h, "INTTIME_CURRENT"), 0.25);
  // New names are appended: after eleven properties the added one has index 11.
  ASSERT_EQ(ulData_GetPropertyByIndex(c.h, 11, &p), 0u);
  EXPECT_STREQ(p->name, "CLASS_DEBUG");
}

TEST(PropertyContainer, BadTablesFailClearlyAndDeclareNothing) {
  Bytes unprintable = entry("A", 5, 1, 0, "", "", "");
  unprintable[1] = 0x07;
  // A character after the control byte makes sure that byte lies inside the name and not at its
  // end.
  unprintable[2] = 'B';
  Bytes reserved = entry("A", 5, 1, 0, "", "", "");
  putInt(reserved, 140, 1);
  struct Case {
    const char* what;
    Bytes t;
    const char* text;
  };
  // The first table has a valid entry before the bad one; the count must still be 1 afterwards, so
  // a table is taken as a whole or not at all. The 131 doubles need 1048 bytes, 8 more than the
  // value area has.
  const Case cases[] = {
      {"unknown type", table({entry("OK", 5, 1, 0, "", "", ""), entry("A", 10, 1, 0, "", "", "")}), "unknown type"},
      {"beyond the value area", table({entry("A", 8, 131, 0, "", "", "")}), "do not fit"},
      {"negative count", table({entry("A", 6, -1, 0, "", "", "")}), "do not fit"},
      {"name without end", table({entry(std::string(32, 'N'), 5, 1, 0, "", "", "")}), "has no end"},
      {"unprintable name", table({unprintable}), "not printable"},
      {"reserved field", table({reserved}), "reserved"},
      {"name twice", table({entry("A", 5, 1, 0, "", "", ""), entry("A", 5, 1, 0, "", "", "")}), "twice"},
      {"other type than before", table({entry("KEEP", 6, 1, 0, "", "", "")}), "declared before"},
      {"other count than before", table({entry("KEEP", 5, 2, 0, "", "", "")}), "declared before"},
  };
  Container c;
  // KEEP is declared as type 5 with count 1, which the last two cases contradict, one in the type
  // and one in the count. Its value 7 shows afterwards that the failed tables changed nothing.
  const Bytes keep = table({entry("KEEP", 5, 1, 0, "", "", "", {7})});
  ASSERT_EQ(ulData_SupplementProperties(&c.h, keep.data()), 0u);
  for (const auto& k : cases) {
    EXPECT_EQ(ulData_SupplementProperties(&c.h, k.t.data()), 0x5100000u) << k.what;
    EXPECT_NE(errorText().find(k.text), std::string::npos) << k.what << ": " << errorText();
    EXPECT_EQ(c.number(), 1u) << k.what;
    // Clears the error so that the next case cannot be judged by this one's text.
    vError_Delete();
  }
  EXPECT_EQ(*ulpData_GetProperty(c.h, "KEEP"), 7u);

  // A table of valid entries without its end entry is cut off at 4096 entries.
  std::vector<Bytes> many;
  // One entry more than the limit, each with its own name, so the refusal comes from the missing
  // end and not from a duplicate.
  for (int i = 0; i < 4097; ++i) many.push_back(entry("P" + std::to_string(i), 5, 1, 0, "", "", ""));
  const Bytes endless = table(many, false);
  EXPECT_EQ(ulData_SupplementProperties(&c.h, endless.data()), 0x5100000u);
  EXPECT_NE(errorText().find("end entry"), std::string::npos);
  EXPECT_EQ(c.number(), 1u);

  QVDATAHANDLE none = nullptr;
  EXPECT_EQ(ulData_SupplementProperties(&none, keep.data()), 0x5100000u);
  EXPECT_EQ(ulData_SupplementProperties(nullptr, keep.data()), 0x7500000u);
  EXPECT_EQ(ulData_SupplementProperties(&c.h, nullptr), 0x7500000u);
  vError_Delete();
}

TEST(PropertyContainer, UndeclaredNamesAndWrongTypesGiveNoPointer) {
  Container c;
  const Bytes t = table({entry("IMAGE_NUMBER", 5, 1, 0, "", "", "")});
  ASSERT_EQ(ulData_SupplementProperties(&c.h, t.data()), 0u);
  QVDataProperty* p = nullptr;
  EXPECT_EQ(ulData_FindProperty(c.h, "IMAGE_NUMBR", &p), 0x900000u);
  // For an unknown name the error text is the name itself.
  EXPECT_EQ(errorText(), "IMAGE_NUMBR");
  EXPECT_EQ(dpData_GetProperty(c.h, "IMAGE_NUMBR"), nullptr);
  EXPECT_EQ(ulError_GetCode(), 0x900000u);
  EXPECT_EQ(dpData_GetProperty(c.h, "IMAGE_NUMBER"), nullptr);
  // A declared name with the wrong type gives a different code from an undeclared one, though both
  // return a null pointer.
  EXPECT_EQ(ulError_GetCode(), 0x5100000u);
  EXPECT_NE(ucpData_GetProperty(c.h, "IMAGE_NUMBER"), nullptr);  // the bytes of any property
  // Keeps the handle's old value, so that the calls below can try it after the container is
  // deleted.
  QVDATAHANDLE gone = c.h;
  ASSERT_EQ(ulData_DeleteHandle(&c.h), 0u);
  EXPECT_EQ(ulData_IsHandleValid(gone), 0u);
  EXPECT_EQ(ulpData_GetProperty(gone, "IMAGE_NUMBER"), nullptr);
  EXPECT_EQ(ulData_DeleteHandle(&gone), 0x5100000u);
  vError_Delete();
}

// The stand-in camera driver lives in its own shared library: its properties, its
// driver registration and its errors are the ones the test sees.
TEST(CameraLayer, ADriverInADeviceLibraryIsReachedThroughTheCameraLayer) {
  Container c;
  ASSERT_EQ(ulTestCamera_Create(&c.h), 0u) << errorText();
  EXPECT_EQ(*dpData_GetProperty(c.h, "DEVICE_GAIN"), 1.5);
  QVDataProperty* p = nullptr;
  ASSERT_EQ(ulData_FindProperty(c.h, "DEVICE_GAIN", &p), 0u);
  EXPECT_STREQ(p->german, "Verst\xE4rkung");

  const double gain = 6.0;
  // The camera layer passes this to the driver's setParameter, which writes into the container;
  // the next line therefore reads the new gain from the property.
  ASSERT_EQ(qvutils::ulCamera_SetParameter(&c.h, "DEVICE_GAIN", &gain), 0u);
  EXPECT_EQ(*dpData_GetProperty(c.h, "DEVICE_GAIN"), 6.0);
  ASSERT_EQ(qvutils::ulCamera_WritePhysicalRegister(&c.h, 3, 0xBEEF), 0u);
  uint32_t value = 0;
  ASSERT_EQ(qvutils::ulCamera_ReadPhysicalRegister(&c.h, 3, &value), 0u);
  EXPECT_EQ(value, 0xBEEFu);

  EXPECT_EQ(qvutils::ulCamera_ReadPhysicalRegister(&c.h, 99, &value), 0x7400000u);
  const std::string text = errorText();
  // The text starts with the driver's own message and place, followed by the camera layer's trace.
  // The line number inside qvutils_camera.cpp is left open by checking only the beginning and the
  // last 16 characters.
  EXPECT_EQ(text.rfind("Register 99 out of range\nTestCamera.cpp(40)\nqvutils_camera.cpp(", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 16), "): camera driver") << text;
  vError_Delete();
  EXPECT_EQ(qvutils::ulCamera_SetParameter(&c.h, "NO_SUCH", &gain), 0x900000u);
  vError_Delete();

  QVDATAHANDLE other = c.h;  // the same container, but not a registered instance
  // Equal handle values are not enough: the driver was registered for the address &c.h, and &other
  // is a different one.
  EXPECT_EQ(qvutils::ulCamera_WritePhysicalRegister(&other, 3, 1), 0x7800000u);
  ASSERT_EQ(ulTestCamera_Close(&c.h), 0u);
  EXPECT_EQ(qvutils::ulCamera_ReadPhysicalRegister(&c.h, 3, &value), 0x7800000u);
  EXPECT_NE(errorText().find("No camera driver"), std::string::npos);
  vError_Delete();

  // A driver without a call of its own.
  qvutils::TCameraDriver partial;
  ASSERT_EQ(qvutils::ulCamera_RegisterDriver(&c.h, partial), 0u);
  // A registered driver that lacks the call gives 0x700000, distinct from the 0x7800000 of an
  // instance without a driver.
  EXPECT_EQ(qvutils::ulCamera_WritePhysicalRegister(&c.h, 3, 1), 0x700000u);
  // The registration is keyed by the address of a local object, so it is removed before that
  // object goes out of scope.
  qvutils::ulCamera_UnregisterDriver(&c.h);
  vError_Delete();
}

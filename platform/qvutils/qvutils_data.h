// Property containers of camera instances: named, typed properties, each with a value
// area of 1040 bytes, declared by the objects of an instance and shared by them.
//
// Calls return 0 or the code of the error they registered; the typed accessors return
// the address of the value area, or null after registering an error. A container is
// one per process (libqvutils.so), so a device library and its caller see the same one.
#pragma once

#include <cstddef>
#include <cstdint>

using QVDATAHANDLE = void*;

constexpr size_t kPropertyNameSize = 32;     // with its terminating zero
constexpr size_t kPropertyTextSize = 32;     // descriptions and unit
constexpr size_t kPropertyValueSize = 1040;  // value area
constexpr size_t kPropertyEntrySize = 1184;  // one declaration entry

// Type codes and what the value area holds.
enum : int32_t {
  kPropertyU8 = 1,
  kPropertyI8 = 2,
  kPropertyU16 = 3,
  kPropertyI16 = 4,
  kPropertyU32 = 5,
  kPropertyI32 = 6,
  kPropertyF32 = 7,
  kPropertyF64 = 8,
  kPropertyText = 9,       // narrow text, zero-terminated (element count 0)
  kPropertyPointer = 14,   // addresses, pointer-sized (element count 1)
  kPropertyWideText = 15,  // 16-bit text, zero-terminated (element count 0)
};

// A property record. Its fields lie as in a declaration entry:
//   offset   0  32 bytes name, narrow text, zero-padded (at most 31 characters)
//   offset  32   4 type code (signed 32-bit, little-endian)
//   offset  36   4 element count (signed 32-bit)
//   offset  40   4 flag (signed 32-bit)
//   offset  44  32 German description (Windows-1252, zero-padded)
//   offset  76  32 English description
//   offset 108  32 unit
//   offset 140   4 reserved, zero
//   offset 144 1040 value (initial value in a declaration entry)
// A declaration table is an array of such entries ended by one whose name is empty.
struct alignas(8) QVDataProperty {
  char name[kPropertyNameSize];
  int32_t type;
  int32_t count;
  int32_t flag;
  char german[kPropertyTextSize];
  char english[kPropertyTextSize];
  char unit[kPropertyTextSize];
  int32_t reserved;
  unsigned char value[kPropertyValueSize];
};
static_assert(sizeof(QVDataProperty) == kPropertyEntrySize);
static_assert(offsetof(QVDataProperty, value) == 144);

uint32_t ulData_CreateHandle(QVDATAHANDLE* h);  // an empty container
uint32_t ulData_DeleteHandle(QVDATAHANDLE* h);
uint32_t ulData_IsHandleValid(QVDATAHANDLE h);  // non-zero when valid

// Declares the properties of table in the container held by *container (the caller's
// handle variable). Names not yet declared are added with the entry's initial value;
// a name already declared with the same type and count keeps its value. Every entry is
// checked before anything is added (name ends within its field and is printable, type
// code known, count not negative and its elements within the value area, reserved
// field zero, no name twice); a bad entry, a name declared before with another type or
// count, or a table without its end entry among its first 4096 fails with 0x5100000
// and leaves the container as it was.
uint32_t ulData_SupplementProperties(QVDATAHANDLE* container, const void* table);
// The record of a declared property (valid until the container is deleted); an
// undeclared name fails with 0x900000 and the name as text.
uint32_t ulData_FindProperty(QVDATAHANDLE h, const char* name, QVDataProperty** property);
// Number of declared properties and the record of one, in order of declaration.
uint32_t ulData_GetPropertyNumber(QVDATAHANDLE h, uint32_t* number);
uint32_t ulData_GetPropertyByIndex(QVDATAHANDLE h, uint32_t index, QVDataProperty** property);

// The value area as a typed pointer. The property must be of the accessor's type; the
// unsigned 8-bit accessor gives the bytes of any property, the signed 8-bit one also
// those of a narrow text. Null after an error: 0x900000 undeclared (the name as text),
// 0x5100000 other type or invalid handle.
uint8_t* ucpData_GetProperty(QVDATAHANDLE h, const char* name);
char* cpData_GetProperty(QVDATAHANDLE h, const char* name);
uint16_t* uspData_GetProperty(QVDATAHANDLE h, const char* name);
int16_t* spData_GetProperty(QVDATAHANDLE h, const char* name);
uint32_t* ulpData_GetProperty(QVDATAHANDLE h, const char* name);
int32_t* lpData_GetProperty(QVDATAHANDLE h, const char* name);
float* fpData_GetProperty(QVDATAHANDLE h, const char* name);
double* dpData_GetProperty(QVDATAHANDLE h, const char* name);
void** ptrData_GetProperty(QVDATAHANDLE h, const char* name);
char16_t* wcpData_GetProperty(QVDATAHANDLE h, const char* name);

namespace qvutils {
// Bytes of one element of a property of this type (0 for an unknown type code).
size_t sizePropertyElement(int32_t type);
}  // namespace qvutils

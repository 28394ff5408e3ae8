// Binary interface shared by every plug-in library and its hosts: calling
// convention, exports, typed attributes and result codes.
//
// A plug-in exports one plain C name, iInitialize; all later calls go through
// tables of function pointers that live in the host's memory. Each table and
// host block starts with two 32-bit words, the size of the block in bytes and a
// reserved word. On this platform the size word is sizeof of the table as
// declared here (pointer-sized slots in the order of the 32-bit Windows
// layout); a host refuses a plug-in that writes back another size.
#pragma once

#include <cstddef>
#include <cstdint>

// The 32-bit Windows layout uses stdcall; on x86-64 there is one convention only.
#if defined(__i386__)
#define QVPLUGIN_CALL __attribute__((stdcall))
#else
#define QVPLUGIN_CALL
#endif

#define QVPLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// Attribute type codes.
enum : int32_t {
  QVATTR_TYPE_LONG = 0,
  QVATTR_TYPE_FLOAT = 1,
  QVATTR_TYPE_PTR = 2,  // an address-sized value (intptr_t)
  QVATTR_TYPE_STRING = 3,
};

// Attribute access flags; only attributes with both are enumerated and stored.
enum : int32_t {
  QVATTR_ACCESS_READ = 1,
  QVATTR_ACCESS_WRITE = 2,
  QVATTR_ACCESS_RW = QVATTR_ACCESS_READ | QVATTR_ACCESS_WRITE,
};

// Results of the attribute operations and of iCalculate.
enum : int32_t {
  QVPLUGIN_OK = 0,
  QVPLUGIN_WRONG_TYPE = -1,
  QVPLUGIN_UNKNOWN_KEY = -2,
  QVPLUGIN_BLOCK_TOO_LARGE = -100,
};

// Keys are read into buffers of this size (at most 255 characters and the NUL).
constexpr int32_t QVPLUGIN_KEY_BUFFER = 256;

// Language codes handed to iSetLanguage.
#define QVPLUGIN_LANGUAGE_GERMAN "DEU"
#define QVPLUGIN_LANGUAGE_ENGLISH "ENU"

// Attribute operations, the same in filters and ray tracers.
extern "C" {
typedef int32_t(QVPLUGIN_CALL* QVPFN_GETATTRIBUTESTRING)(const char* key, char* buffer, int32_t length);
typedef int32_t(QVPLUGIN_CALL* QVPFN_GETATTRIBUTEPTR)(const char* key, intptr_t* value);
typedef int32_t(QVPLUGIN_CALL* QVPFN_GETATTRIBUTELONG)(const char* key, int32_t* value);
typedef int32_t(QVPLUGIN_CALL* QVPFN_GETATTRIBUTEFLOAT)(const char* key, float* value);
typedef int32_t(QVPLUGIN_CALL* QVPFN_SETATTRIBUTESTRING)(const char* key, const char* value);
typedef int32_t(QVPLUGIN_CALL* QVPFN_SETATTRIBUTEPTR)(const char* key, intptr_t value);
typedef int32_t(QVPLUGIN_CALL* QVPFN_SETATTRIBUTELONG)(const char* key, int32_t value);
typedef int32_t(QVPLUGIN_CALL* QVPFN_SETATTRIBUTEFLOAT)(const char* key, float value);
// Each out pointer may be null; length is the character count of the "DEU" string value.
typedef int32_t(QVPLUGIN_CALL* QVPFN_GETATTRIBUTEINFO)(const char* key, int32_t* type,
                                                        int32_t* readOnly, int32_t* length);
typedef int32_t(QVPLUGIN_CALL* QVPFN_GETATTRIBUTENAME)(const char* key, char* buffer, int32_t length);
typedef int32_t(QVPLUGIN_CALL* QVPFN_STARTGETRWATTRIBUTEKEYS)();
// key must hold QVPLUGIN_KEY_BUFFER bytes.
typedef int32_t(QVPLUGIN_CALL* QVPFN_GETNEXTRWATTRIBUTEKEY)(char* key);
typedef int32_t(QVPLUGIN_CALL* QVPFN_SETLANGUAGE)(const char* language);
typedef int32_t(QVPLUGIN_CALL* QVPFN_VOID)();
}

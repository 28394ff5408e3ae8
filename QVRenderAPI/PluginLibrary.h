// What both plug-in hosts share: binding a library by path, the window handle
// handed to plug-ins, and storing a plug-in's read/write attributes in the
// configuration.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "QVPluginAPI.h"

class QVIniFile;

namespace qvplugin {

// One library bound at run time. The path is taken as given when it is absolute;
// a relative path is looked up in the program's own folder, never in the current
// working directory or the loader's search path. A Windows name "X.dll" that does
// not exist is tried as "libX.so" in the same folder.
class TPluginLibrary {
 public:
  TPluginLibrary() = default;
  ~TPluginLibrary() { vFree(); }
  TPluginLibrary(const TPluginLibrary&) = delete;
  TPluginLibrary& operator=(const TPluginLibrary&) = delete;

  // Frees what was loaded before. On failure returns false with an error code in
  // the errno style (ENOENT for an empty or missing path) and the loader's text.
  bool bLoad(const std::string& path, uint32_t& errorCode, std::string& loaderText);
  void vFree();
  bool bIsLoaded() const { return _handle != nullptr; }
  void* pSymbol(const char* name) const;
  // The loader's handle: two bindings of one file share it, and with it the plug-in's state.
  void* pHandle() const { return _handle; }

  // The file the loader was given for a configured path.
  static std::string sResolvePath(const std::string& path);

 private:
  void* _handle = nullptr;
};

// The use of one loaded library's state by one thread. A plug-in keeps its parameters
// and its running state in the library, and every binding of the same file shares
// them: a conversion holds the library for its whole run, single calls from elsewhere
// hold it for the call. A thread may take it again while it holds it.
class TLibraryUse {
 public:
  enum class TMode {
    Wait,    // a job thread waits until the holder is done
    Refuse,  // the window thread is never blocked: raises 0x5100000 while another thread holds it
  };
  TLibraryUse() = default;
  // Takes the library (loaded); name is the path the error message gives.
  TLibraryUse(const TPluginLibrary& library, TMode mode, const std::string& name);
  ~TLibraryUse() { vRelease(); }
  TLibraryUse(TLibraryUse&& other) noexcept : _key(other._key) { other._key = nullptr; }
  TLibraryUse& operator=(TLibraryUse&& other) noexcept;
  TLibraryUse(const TLibraryUse&) = delete;
  TLibraryUse& operator=(const TLibraryUse&) = delete;
  void vRelease();
  bool bHeld() const { return _key != nullptr; }

  // Threads waiting for some library now (tests wait for a waiter without sleeping).
  static int iWaiting();

  // How a single call into a plug-in on the calling thread meets a library that another
  // thread holds: Wait on threads marked by TWaitingThread (job threads, the batch driver),
  // Refuse on every other thread (the window thread is never blocked).
  static TMode eCallMode();

 private:
  void* _key = nullptr;
};

// Marks the calling thread, for the scope, as one whose plug-in calls wait while another
// conversion holds the library. Conversions running side by side then take turns.
class TWaitingThread {
 public:
  TWaitingThread();
  ~TWaitingThread();
  TWaitingThread(const TWaitingThread&) = delete;
  TWaitingThread& operator=(const TWaitingThread&) = delete;

 private:
  bool _previous;
};

// How a host words the failure to bind a library (the path, and the loader's
// error code where the text has one).
enum class TLoadErrorText {
  Library,  // "Error loading library [%s] (Errorcode 0x%08lx)"
  Filter,   // "Error loading filter [%s]"
};

// Binds the library at path and returns its "iInitialize" export. Raises
// 0x5100000 from source with the load error, or "Filter [%s]: Function missing
// (iInitialize)" (the library then stays loaded).
void* pBindEntry(TPluginLibrary& library, const std::string& path, const char* source, TLoadErrorText text);

// True when every function slot after the two header words is filled.
template <class TTable>
bool bAllSlotsFilled(const TTable& table) {
  static_assert((sizeof(TTable) - 8) % sizeof(void*) == 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&table);
  for (size_t off = 8; off < sizeof(TTable); off += sizeof(void*)) {
    void* slot = nullptr;
    std::memcpy(&slot, bytes + off, sizeof slot);
    if (!slot) return false;
  }
  return true;
}

// "lParameterFormAvailable" read as a flag; a failed read counts as 0.
bool bReadParameterFormAvailable(QVPFN_GETATTRIBUTELONG getLong);

// Handle of the host program's application window, handed to plug-ins in their
// host blocks. The window layer sets it at start-up; 0 without windows.
void vSetApplicationHandle(intptr_t handle);
intptr_t iGetApplicationHandle();

// The attribute operations of either table kind.
struct TAttributeAccess {
  QVPFN_GETATTRIBUTESTRING iGetAttributeString = nullptr;
  QVPFN_GETATTRIBUTELONG iGetAttributeLong = nullptr;
  QVPFN_GETATTRIBUTEFLOAT iGetAttributeFloat = nullptr;
  QVPFN_SETATTRIBUTESTRING iSetAttributeString = nullptr;
  QVPFN_SETATTRIBUTELONG iSetAttributeLong = nullptr;
  QVPFN_SETATTRIBUTEFLOAT iSetAttributeFloat = nullptr;
  QVPFN_GETATTRIBUTEINFO iGetAttributeInfo = nullptr;
  QVPFN_STARTGETRWATTRIBUTEKEYS iStartGetRWAttributeKeys = nullptr;
  QVPFN_GETNEXTRWATTRIBUTEKEY iGetNextRWAttributeKey = nullptr;

  template <class TTable>
  static TAttributeAccess from(const TTable& t) {
    return {t.iGetAttributeString, t.iGetAttributeLong,        t.iGetAttributeFloat,
            t.iSetAttributeString, t.iSetAttributeLong,        t.iSetAttributeFloat,
            t.iGetAttributeInfo,   t.iStartGetRWAttributeKeys, t.iGetNextRWAttributeKey};
  }
};

// "<section>/<subsection>": the section part only when given, then the
// subsection, or defaultName when none is given. Null and empty count as none.
std::string sJoinSection(const char* section, const char* subsection, const char* defaultName);

// Writes or reads every read/write attribute of a plug-in under the attribute
// section (sJoinSection with "Param") through the configuration object, which
// works on ini when given and on the product configuration otherwise. Failing
// attribute operations skip the key; pointer attributes are not stored.
void vWriteAttributes(const TAttributeAccess& ops, QVIniFile* ini, const char* section,
                      const char* subsection);
void vReadAttributes(const TAttributeAccess& ops, QVIniFile* ini, const char* section,
                     const char* subsection);

// Key enumeration with a buffer that is always terminated.
bool bNextRWKey(const TAttributeAccess& ops, char (&key)[QVPLUGIN_KEY_BUFFER]);

}  // namespace qvplugin

/*
 * Finds and loads plug-in libraries, controls which thread may use one, and copies plug-in
 * attributes to and from the configuration. pBindEntry resolves and opens a file through
 * TPluginLibrary and returns its iInitialize entry. TLibraryUse then reserves the loaded library
 * for one thread, with all reservations kept in a single table under one mutex. Loading and
 * unloading are serialised by a separate mutex. The attribute functions walk the keys that a
 * plug-in offers and move each value by its type.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace qvplugin {

namespace {

std::atomic<intptr_t> gApplicationHandle{0};

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The result ends in a slash so that a relative path can be appended directly: "/opt/app/viewer"
// gives "/opt/app/". readlink writes no terminator, hence the string is built from the returned
// length.
std::string programFolder() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "/";
  std::string exe(buf, static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string("/") : exe.substr(0, slash + 1);
}

// "dir/X.dll" -> "dir/libX.so"
std::string linuxLibraryName(const std::string& path) {
  // An empty result means there is no other name to try. The length test also keeps the
  // subtraction from wrapping on short paths. For "filters/Blur.dll" the folder is "filters/", the
  // base "Blur" and the result "filters/libBlur.so".
  if (path.size() < 4 || !qv::iequals(std::string_view(path).substr(path.size() - 4), ".dll")) return {};
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = path.substr(dir.size(), path.size() - dir.size() - 4);
  return dir + "lib" + base + ".so";
}

}  // namespace

namespace {

// The thread that holds a library and how many nested uses it has open. An entry exists only while
// depth is above 0.
struct THolder {
  std::thread::id owner;
  int depth = 0;
};

// Keyed by the loader's handle, not by the TPluginLibrary object: dlopen returns the same handle
// for a file that is already loaded, so two objects on one library share one reservation. The
// mutex guards both the map and the waiting count.
struct TUses {
  std::mutex mutex;
  std::condition_variable released;
  std::map<void*, THolder> held;
  int waiting = 0;
};

TUses& uses() {
  static TUses u;
  return u;
}

}  // namespace

// Reserves the library for the calling thread. The thread that already holds it passes straight
// through and only raises the depth, so a nested use cannot block on itself; two uses need two
// releases. A throw happens before anything is counted, so it leaves no entry behind.
TLibraryUse::TLibraryUse(const TPluginLibrary& library, TMode mode, const std::string& name) {
  void* key = library.pHandle();
  if (!key)
    throw qv::error(0x5100000, "PluginLibrary", __LINE__,
                    QV_LANG("Filter [%s]: nicht geladen", "Filter [%s]: not loaded"), name.c_str());
  TUses& u = uses();
  std::unique_lock<std::mutex> lock(u.mutex);
  const auto me = std::this_thread::get_id();
  auto busy = [&] {
    auto it = u.held.find(key);
    return it != u.held.end() && it->second.owner != me;
  };
  if (busy()) {
    if (mode == TMode::Refuse)
      throw qv::error(
          0x5100000, "PluginLibrary", __LINE__,
          QV_LANG("Filter [%s]: wird von einer laufenden Konvertierung benutzt, bitte nach deren Ende erneut versuchen",
                  "Filter [%s]: in use by a running conversion, try again when it has finished"),
          name.c_str());
    ++u.waiting;
    // The mutex is released during the wait and held again afterwards. The condition is tested
    // after every wake-up, because a release of any library wakes all waiters.
    u.released.wait(lock, [&] { return !busy(); });
    --u.waiting;
  }
  THolder& h = u.held[key];
  h.owner = me;
  ++h.depth;
  _key = key;
}

TLibraryUse& TLibraryUse::operator=(TLibraryUse&& other) noexcept {
  // Without this test a self-assignment would give up its own reservation. Otherwise the key just
  // changes hands: the depth stays as it is, and the emptied source releases nothing later.
  if (this != &other) {
    vRelease();
    _key = other._key;
    other._key = nullptr;
  }
  return *this;
}

void TLibraryUse::vRelease() {
  if (!_key) return;
  TUses& u = uses();
  {
    std::lock_guard<std::mutex> lock(u.mutex);
    auto it = u.held.find(_key);
    // Only the last nested release removes the entry and so frees the library for other threads;
    // with depth 2 the first call just leaves 1.
    if (it != u.held.end() && --it->second.depth <= 0) u.held.erase(it);
  }
  _key = nullptr;
  // All waiters are woken because they share one condition for different libraries; waking a
  // single one could pick a thread whose library is still held.
  u.released.notify_all();
}

int TLibraryUse::iWaiting() {
  std::lock_guard<std::mutex> lock(uses().mutex);
  return uses().waiting;
}

namespace {
// Each thread has its own flag and starts by refusing, so a busy library raises an error there
// instead of blocking.
thread_local bool tWaits = false;
}

TLibraryUse::TMode TLibraryUse::eCallMode() { return tWaits ? TMode::Wait : TMode::Refuse; }

// The previous value is kept so that nested objects work: the inner one restores true, the outer
// one false. Both must end on the thread that created them, as the flag belongs to the thread.
TWaitingThread::TWaitingThread() : _previous(tWaits) { tWaits = true; }
TWaitingThread::~TWaitingThread() { tWaits = _previous; }

// Turns a configured name into an absolute path. With the program in "/opt/app/",
// "filters/Blur.dll" becomes "/opt/app/filters/Blur.dll"; if that file is missing,
// "/opt/app/filters/libBlur.so" is taken when it exists. Otherwise the first path is returned, so
// that the error message names the file that was asked for.
std::string TPluginLibrary::sResolvePath(const std::string& path) {
  if (path.empty()) return {};
  // Configurations written on Windows may use backslashes.
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.front() != '/') p = programFolder() + p;
  if (!fileExists(p)) {
    std::string alt = linuxLibraryName(p);
    if (!alt.empty() && fileExists(alt)) return alt;
  }
  return p;
}

// Loading and unloading run a library's static constructors and destructors. The dynamic
// loader orders them with a lock of its own that race detectors cannot see; ours makes the
// order visible (a library loaded again on another thread starts after its last unload ended).
static std::mutex& loaderMutex() {
  static std::mutex m;
  return m;
}

bool TPluginLibrary::bLoad(const std::string& path, uint32_t& errorCode, std::string& loaderText) {
  // The previous library goes first, so after a failed load the object is empty. This has to stay
  // ahead of the lock below: vFree takes the same non-recursive mutex and would deadlock.
  vFree();
  errorCode = 0;
  loaderText.clear();
  // An empty name would hand out the program itself.
  if (path.empty()) {
    errorCode = ENOENT;
    loaderText = "empty library path";
    return false;
  }
  std::string file = sResolvePath(path);  // always absolute: no search by the loader
  if (!fileExists(file)) {
    errorCode = ENOENT;
    loaderText = file + ": no such file";
    return false;
  }
  std::lock_guard<std::mutex> lock(loaderMutex());
  // Clears what earlier calls left behind, so that the code and text read after a failure belong
  // to this dlopen.
  errno = 0;
  ::dlerror();
  // RTLD_NOW resolves the functions at load time, so a missing one fails here and not in the
  // middle of a call. RTLD_LOCAL keeps the symbols of one plug-in from serving another, as several
  // export the same entry name.
  _handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!_handle) {
    // Saved before dlerror can change it. The loader does not have to set errno, so ENOEXEC stands
    // in and a failure never reports code 0.
    int err = errno;
    const char* text = ::dlerror();
    errorCode = err != 0 ? static_cast<uint32_t>(err) : static_cast<uint32_t>(ENOEXEC);
    loaderText = text ? text : "";
    return false;
  }
  return true;
}

void TPluginLibrary::vFree() {
  if (_handle) {
    std::lock_guard<std::mutex> lock(loaderMutex());
    ::dlclose(_handle);
    _handle = nullptr;
  }
}

void* TPluginLibrary::pSymbol(const char* name) const {
  // Without a handle dlsym could search the program itself and return a function of the same name
  // from there.
  if (!_handle) return nullptr;
  return ::dlsym(_handle, name);
}

// On a failed load the text argument picks the message: the Library form adds the error code, so a
// missing file (ENOENT, 2) shows 0x00000002. If only the entry is missing, the library remains
// loaded in the caller's object.
void* pBindEntry(TPluginLibrary& library, const std::string& path, const char* source, TLoadErrorText text) {
  uint32_t code = 0;
  std::string loaderText;
  if (!library.bLoad(path, code, loaderText)) {
    qv::Error e =
        text == TLoadErrorText::Library
            ? qv::error(0x5100000, source, __LINE__,
                        QV_LANG("Fehler beim Laden der Bibliothek [%s] (Fehlercode 0x%08lx)",
                                "Error loading library [%s] (Errorcode 0x%08lx)"),
                        path.c_str(), static_cast<unsigned long>(code))
            : qv::error(0x5100000, source, __LINE__,
                        QV_LANG("Fehler beim Laden des Filters [%s]", "Error loading filter [%s]"), path.c_str());
    throw qv::trace(e, source, __LINE__, loaderText.c_str());  // the loader's own words as a trace line
  }
  void* entry = library.pSymbol("iInitialize");
  if (!entry)
    throw qv::error(0x5100000, source, __LINE__,
                    QV_LANG("Filter [%s]: Funktion fehlt (iInitialize)", "Filter [%s]: Function missing (iInitialize)"),
                    path.c_str());
  return entry;
}

bool bReadParameterFormAvailable(QVPFN_GETATTRIBUTELONG getLong) {
  int32_t value = 0;
  // Set again because a failing call may already have written to value; a failure counts as no
  // form.
  if (getLong("lParameterFormAvailable", &value) != 0) value = 0;
  return value != 0;
}

void vSetApplicationHandle(intptr_t handle) { gApplicationHandle = handle; }
intptr_t iGetApplicationHandle() { return gApplicationHandle; }

// Null and empty parts are treated alike: "Blur" and "Fast" give "Blur/Fast", "Blur" alone gives
// "Blur/Param" with the default "Param", and no section at all gives just "Param".
std::string sJoinSection(const char* section, const char* subsection, const char* defaultName) {
  std::string s;
  if (section && *section) {
    s = section;
    s += '/';
  }
  s += (subsection && *subsection) ? subsection : defaultName;
  return s;
}

bool bNextRWKey(const TAttributeAccess& ops, char (&key)[QVPLUGIN_KEY_BUFFER]) {
  key[0] = '\0';
  if (ops.iGetNextRWAttributeKey(key) != 0) return false;
  // The terminator is forced, so a key that fills the whole buffer still ends inside it.
  key[QVPLUGIN_KEY_BUFFER - 1] = '\0';
  return true;
}

namespace {

// Current string value, cut to the length the plug-in reports for it.
bool getString(const TAttributeAccess& ops, const char* key, int32_t length, std::string& value) {
  // A negative length counts as 0. For a length of 5 the plug-in is told it has 6 bytes,
  // terminator included, although the buffer is never smaller than QVPLUGIN_KEY_BUFFER.
  if (length < 0) length = 0;
  std::vector<char> buf(std::max<size_t>(QVPLUGIN_KEY_BUFFER, static_cast<size_t>(length) + 1), '\0');
  if (ops.iGetAttributeString(key, buf.data(), length + 1) != 0) return false;
  buf.back() = '\0';
  value = buf.data();
  return true;
}

template <class TVisit>
void forEachRWAttribute(const TAttributeAccess& ops, TVisit&& visit) {
  char key[QVPLUGIN_KEY_BUFFER];
  ops.iStartGetRWAttributeKeys();
  while (bNextRWKey(ops, key)) {
    int32_t type = 0, readOnly = 0, length = 0;
    // A key whose description cannot be read is passed over, and the walk goes on with the next
    // one.
    if (ops.iGetAttributeInfo(key, &type, &readOnly, &length) != 0) continue;
    visit(key, type, length);
  }
}

}  // namespace

void vWriteAttributes(const TAttributeAccess& ops, QVIniFile* ini, const char* section,
                      const char* subsection) {
  const std::string sec = sJoinSection(section, subsection, "Param");
  TGyra530Config& cfg = getGyraGlobalConfig();
  forEachRWAttribute(ops, [&](const char* key, int32_t type, int32_t length) {
    switch (type) {
      case QVATTR_TYPE_LONG: {
        int32_t v = 0;
        // Written only after a successful read; otherwise the initial 0 would replace a good entry
        // in the configuration.
        if (ops.iGetAttributeLong(key, &v) == 0) cfg.CommonWriteLong(sec, key, v, false, ini);
        break;
      }
      case QVATTR_TYPE_FLOAT: {
        float v = 0;
        if (ops.iGetAttributeFloat(key, &v) == 0) cfg.CommonWriteFloat(sec, key, v, false, ini);
        break;
      }
      case QVATTR_TYPE_STRING: {
        std::string v;
        if (getString(ops, key, length, v)) cfg.CommonWriteString(sec, key, v, false, ini);
        break;
      }
      default:
        break;
    }
  });
}

void vReadAttributes(const TAttributeAccess& ops, QVIniFile* ini, const char* section,
                     const char* subsection) {
  const std::string sec = sJoinSection(section, subsection, "Param");
  TGyra530Config& cfg = getGyraGlobalConfig();
  forEachRWAttribute(ops, [&](const char* key, int32_t type, int32_t length) {
    switch (type) {
      case QVATTR_TYPE_LONG: {
        int32_t v = 0;
        // The plug-in's current value serves as the default, so a key that is absent from the
        // configuration keeps its value.
        if (ops.iGetAttributeLong(key, &v) == 0)
          ops.iSetAttributeLong(key, cfg.lCommonReadLong(sec, key, v, false, ini));
        break;
      }
      case QVATTR_TYPE_FLOAT: {
        float v = 0;
        if (ops.iGetAttributeFloat(key, &v) == 0)
          ops.iSetAttributeFloat(key, static_cast<float>(cfg.dCommonReadFloat(sec, key, v, false, ini)));
        break;
      }
      case QVATTR_TYPE_STRING: {
        std::string v;
        // The string from the configuration is a temporary that lasts until the set call returns.
        if (getString(ops, key, length, v))
          ops.iSetAttributeString(key, cfg.CommonReadString(sec, key, v, false, ini).c_str());
        break;
      }
      default:
        break;
    }
  });
}

}  // namespace qvplugin

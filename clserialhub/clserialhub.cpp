// The Camera Link serial hub: loads every vendor serial library it finds, numbers their
// ports in one sequence and hands out references of its own.
//
// One process-wide mutex guards discovery, the manufacturer list and the open-port lists.
// Vendor open, read, write and the other port calls run outside it; the port is kept
// open for the call by its counted reference.
#include "clserialhub.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "QvRegistry.h"
#include "clser_api.h"
#include "qvexception.h"

namespace {

namespace fs = std::filesystem;
using namespace clser;

// The 1.0 form has no port count; the probe opens indexes until one fails, and stops here
// so a vendor that opens every index cannot keep it going for ever.
constexpr uint32_t kMaxProbedPorts = 256;

// Gives null when the library has no such export. The port classes gather these pointers unchecked
// and leave the test to complete().
template <class F>
F symbol(void* module, const char* name) {
  return reinterpret_cast<F>(dlsym(module, name));
}

// The base answers every optional call with kErrFunctionNotFound. The 1.0 class overrides open,
// close, read and write and the 1.1 class the rest, so flush on a 1.0 port ends here without
// touching the vendor library.
class TSerialPort {
 public:
  // The name starts as "port" plus the vendor's own index, for example "port2" for local 2. Only a
  // 1.1 port may replace it, in readIdentifier().
  TSerialPort(void* module, uint32_t local) : module_(module), local_(local), name_("port" + std::to_string(local)) {}
  virtual ~TSerialPort() = default;

  virtual int32_t supportedBaudRates(uint32_t*) { return kErrFunctionNotFound; }
  virtual void close() {}
  virtual int32_t open() { return kErrFunctionNotFound; }
  virtual int32_t read(char*, uint32_t*, uint32_t) { return kErrFunctionNotFound; }
  virtual int32_t write(char*, uint32_t*, uint32_t) { return kErrFunctionNotFound; }
  virtual int32_t setBaudRate(uint32_t) { return kErrFunctionNotFound; }
  virtual int32_t bytesAvailable(uint32_t*) { return kErrFunctionNotFound; }
  virtual int32_t flush() { return kErrFunctionNotFound; }

  void acquire() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // The last holder closes the vendor port; the object stays for a later opening.
  void release() {
    // fetch_sub returns the count before the subtraction, so 1 means this caller was the last
    // holder.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) close();
  }

  void* module_;
  uint32_t local_;
  std::string name_;
  // A port has room for one reference, so a second opening overwrites the first one's. It is not
  // cleared on close; lookups walk only the open_ lists, which is what makes an old value stop
  // matching.
  uint32_t hubRef_ = 0;  // guarded by the hub mutex

 protected:
  // The lock covers only the copying of the pointer, not the vendor call that follows. A read
  // waiting for its timeout therefore does not hold up a write on the same port.
  void* vendorRef() {
    std::lock_guard<std::mutex> g(vendorLock_);
    return vendorRef_;
  }
  std::mutex vendorLock_;
  void* vendorRef_ = nullptr;

 private:
  // One count for each entry in the manufacturer's open_ list and one for each TPortCall holding
  // the port. Openings made by the 1.0 probe are not counted.
  std::atomic<int32_t> refs_{0};
};

class TSerialPortV10 : public TSerialPort {
 public:
  // Lookups may leave null pointers behind. read() and write() call theirs without a test, so a
  // port must pass complete() before it is put in ports_.
  TSerialPortV10(void* module, uint32_t local) : TSerialPort(module, local) {
    init_ = symbol<FnSerialInit>(module, "clSerialInit");
    close_ = symbol<FnSerialClose>(module, "clSerialClose");
    read_ = symbol<FnSerialRead>(module, "clSerialRead");
    write_ = symbol<FnSerialWrite>(module, "clSerialWrite");
  }
  bool complete() const { return init_ && close_ && read_ && write_; }

  // Does nothing when no vendor reference is held, so a release after a failed open is harmless.
  // Clearing the reference makes the next open() go to the vendor again.
  void close() override {
    std::lock_guard<std::mutex> g(vendorLock_);
    if (vendorRef_ && close_) close_(vendorRef_);
    vendorRef_ = nullptr;
  }
  // A port opened again while open shares the vendor reference it holds, so no vendor
  // opening is ever left without its close.
  int32_t open() override {
    if (!init_) return kErrFunctionNotFound;
    std::lock_guard<std::mutex> g(vendorLock_);
    if (vendorRef_) return kOk;
    void* ref = nullptr;
    // The vendor gets its own index, not the hub's. With a two-port vendor ahead in the list, hub
    // port 3 is local 1 here.
    const int32_t r = init_(local_, &ref);
    if (r == kOk) vendorRef_ = ref;
    return r;
  }
  int32_t read(char* buffer, uint32_t* size, uint32_t timeoutMs) override {
    return read_(vendorRef(), buffer, size, timeoutMs);
  }
  int32_t write(char* buffer, uint32_t* size, uint32_t timeoutMs) override {
    return write_(vendorRef(), buffer, size, timeoutMs);
  }

 private:
  FnSerialInit init_;
  FnSerialClose close_;
  FnSerialRead read_;
  FnSerialWrite write_;
};

class TSerialPortV11 : public TSerialPortV10 {
 public:
  TSerialPortV11(void* module, uint32_t local) : TSerialPortV10(module, local) {
    flush_ = symbol<FnFlushPort>(module, "clFlushPort");
    avail_ = symbol<FnGetNumBytesAvail>(module, "clGetNumBytesAvail");
    identifier_ = symbol<FnGetSerialPortIdentifier>(module, "clGetSerialPortIdentifier");
    rates_ = symbol<FnGetSupportedBaudRates>(module, "clGetSupportedBaudRates");
    setRate_ = symbol<FnSetBaudRate>(module, "clSetBaudRate");
  }
  // The name is hidden, not virtual, so the check that runs depends on the static type; setUpV11
  // calls it through a TSerialPortV11 pointer and so tests all nine functions.
  bool complete() const { return TSerialPortV10::complete() && flush_ && avail_ && identifier_ && rates_ && setRate_; }

  // Asks for the size with a null buffer, then for the text. If either call fails or the size is
  // 0, the "portN" name from the constructor stays. Needs complete() first, because identifier_ is
  // called unchecked.
  void readIdentifier() {
    uint32_t size = 0;
    if (identifier_(local_, nullptr, &size) != kOk || size == 0) return;
    // The extra zero byte ends the string even if the vendor's size leaves out the terminator.
    std::vector<char> text(size + 1, '\0');
    if (identifier_(local_, text.data(), &size) == kOk) name_ = text.data();
  }

  int32_t supportedBaudRates(uint32_t* rates) override { return rates_(vendorRef(), rates); }
  int32_t setBaudRate(uint32_t rate) override { return setRate_(vendorRef(), rate); }
  int32_t bytesAvailable(uint32_t* count) override { return avail_(vendorRef(), count); }
  int32_t flush() override { return flush_(vendorRef()); }

 private:
  FnFlushPort flush_;
  FnGetNumBytesAvail avail_;
  FnGetSerialPortIdentifier identifier_;
  FnGetSupportedBaudRates rates_;
  FnSetBaudRate setRate_;
};

// Owns the library handle and the ports whose function pointers lead into that library. It is
// shared: the hub's list holds one share and each running port call another, and the library is
// unloaded when the last one goes.
class TManufacturer {
 public:
  explicit TManufacturer(void* module) : module_(module) {}
  // The order matters: releasing open ports may call the vendor's close, so the library has to be
  // loaded until that is done. A port opened twice is listed twice and released twice. A null
  // module_ means the handle belongs to someone else and is left alone.
  virtual ~TManufacturer() {
    for (TSerialPort* port : open_) port->release();
    open_.clear();
    ports_.clear();
    if (module_) dlclose(module_);
  }
  virtual uint32_t version() const = 0;
  virtual int32_t errorText(int32_t code, char* text, uint32_t* size) = 0;

  std::string name_;
  std::vector<std::unique_ptr<TSerialPort>> ports_;
  void* module_;
  std::vector<TSerialPort*> open_;  // one counted entry per opening; guarded by the hub mutex
};

class TManufacturerV10 : public TManufacturer {
 public:
  using TManufacturer::TManufacturer;
  uint32_t version() const override { return 2; }
  // text and size are left untouched, since the 1.0 form is used without any error text function.
  int32_t errorText(int32_t, char*, uint32_t*) override { return kErrErrorNotFound; }
};

class TManufacturerV11 : public TManufacturer {
 public:
  using TManufacturer::TManufacturer;
  uint32_t version() const override { return version_; }
  int32_t errorText(int32_t code, char* text, uint32_t* size) override { return errorText_(code, text, size); }

  // Stays at 3 when the library's manufacturer info cannot be read.
  uint32_t version_ = 3;
  FnGetErrorText errorText_ = nullptr;
};

// The hub's whole state, in one global built when the library is loaded. base and step are fixed
// from then on, while list is filled once by discovery.
struct THub {
  THub() {
    // The reference generator: a 15-bit generator seeded with the time; base has bit 30
    // set, step is 1..32.
    uint32_t x = static_cast<uint32_t>(std::time(nullptr));
    // Returns bits 16 to 30 of the state, so a draw lies between 0 and 32767.
    auto draw = [&x] {
      x = x * 22695477u + 1u;
      return (x >> 16) & 0x7FFFu;
    };
    // A draw is already below 2^20, so the modulo leaves it as it is and base lies between
    // 0x40000000 and 0x40007FFF. A draw of 5 gives 0x40000005.
    base = (draw() % (1u << 20)) | 0x40000000u;
    // Adding 1 keeps step from being 0, which would give every opening the same reference. A draw
    // of 64 gives 1, a draw of 31 gives 32.
    step = draw() % 32u + 1u;
  }
  // Drops the hub's share of each manufacturer. Where that is the last share, ports still open are
  // closed and the vendor library is unloaded.
  ~THub() { list.clear(); }

  std::mutex lock;
  std::atomic<bool> discovered{false};
  std::vector<std::shared_ptr<TManufacturer>> list;
  uint32_t base = 0;
  uint32_t step = 1;
  std::atomic<uint32_t> counter{0};
};

THub gHub;

// Eight fixed characters, any three, then ".so". "libclseraaa.so" matches; "libclserfour.so" has
// 15 characters and does not. The hub's usual name, "libclserialhub.so", has 17, so the hub does
// not pick itself up when it searches its own folder.
bool matchesVendorName(const std::string& name) {
  // "libclser???.so"
  return name.size() == 14 && name.compare(0, 8, "libclser") == 0 && name.compare(11, 3, ".so") == 0;
}

// Matching files of the folder, sorted by name so the numbering does not depend on the
// file system's order.
std::vector<std::string> vendorFiles(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return names;
  // The error_code forms keep file system errors from throwing. An error while stepping ends the
  // listing with the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (matchesVendorName(name) && it->is_regular_file(ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path registryFolder() {
  try {
    const auto value = qvreg::readString(qvreg::THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH");
    // A path of 260 characters or more counts as missing. The empty path returned then makes
    // vendorFiles() find nothing, which leads to the hub's own folder.
    if (value && value->size() < 260) return fs::path(*value);
  } catch (const qv::Error&) {
    qv::deleteError();  // an unreadable store counts as a missing value
  } catch (const std::exception&) {
  }
  return {};
}

// Asks the loader which file contains this very function, which gives the hub library's path
// rather than the program's. An empty result means no vendors are found there.
fs::path ownFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ownFolder), &info) || !info.dli_fname) return {};
  return fs::path(info.dli_fname).parent_path();
}

// Tries the library as a 1.1 one. A null result tells discoverLocked to go on with the 1.0 form,
// using the same module.
std::shared_ptr<TManufacturer> setUpV11(void* module) {
  // The object owns the module from here on. Each early return below must first set module_ to
  // null, or the destructor would unload the library that the caller still uses.
  auto m = std::make_shared<TManufacturerV11>(module);
  m->errorText_ = symbol<FnGetErrorText>(module, "clGetErrorText");
  const auto info = symbol<FnGetManufacturerInfo>(module, "clGetManufacturerInfo");
  const auto count = symbol<FnGetNumSerialPorts>(module, "clGetNumSerialPorts");
  if (!m->errorText_ || !info || !count) {
    m->module_ = nullptr;  // the library stays loaded for the 1.0 attempt
    return nullptr;
  }
  uint32_t size = 0;
  uint32_t version = 3;
  // A library may answer the null buffer with an error code and still report the size it needs, so
  // a size above 0 is enough to go on.
  if (info(nullptr, &size, &version) == kOk || size > 0) {
    std::vector<char> text(size + 1, '\0');
    // The size query may have written the version, so it is set back before the second call.
    version = 3;
    if (info(text.data(), &size, &version) == kOk) {
      m->name_ = text.data();
      m->version_ = version;
    }
  }
  uint32_t ports = 0;
  if (count(&ports) != kOk) {
    m->module_ = nullptr;
    return nullptr;
  }
  for (uint32_t i = 0; i < ports; ++i) {
    auto port = std::make_unique<TSerialPortV11>(module, i);
    // Tested inside the loop, so a library that reports 0 ports is kept, with no ports, whatever
    // else it lacks.
    if (!port->complete()) {
      m->module_ = nullptr;
      return nullptr;
    }
    port->readIdentifier();
    m->ports_.push_back(std::move(port));
  }
  return m;
}

// Finds the ports by opening index 0, 1, 2 and so on until one fails: if 0 to 2 open and 3 does
// not, there are three ports. A port that cannot be opened at this moment hides itself and those
// after it. The result is never null, but may have no ports.
std::shared_ptr<TManufacturer> setUpV10(void* module) {
  auto m = std::make_shared<TManufacturerV10>(module);
  m->name_ = "Unknown Manufacturer";
  for (uint32_t i = 0; i < kMaxProbedPorts; ++i) {
    auto port = std::make_unique<TSerialPortV10>(module, i);
    if (!port->complete() || port->open() != kOk) break;
    // Closed directly rather than through release(), because the probe took no count.
    port->close();
    m->ports_.push_back(std::move(port));
  }
  return m;
}

int32_t discoverLocked() {
  int32_t result = kOk;
  fs::path folder = registryFolder();
  std::vector<std::string> names = vendorFiles(folder);
  // File names alone decide the fallback. If the registry folder has a matching file that then
  // fails to load, the hub's own folder is still not searched.
  if (names.empty()) {
    // Never the working folder: a library dropped there must not be loaded.
    folder = ownFolder();
    names = vendorFiles(folder);
  }
  for (const std::string& name : names) {
    try {
      const std::string path = (folder / name).string();
      // RTLD_NOW makes unresolved symbols fail here instead of in a later port call. RTLD_LOCAL
      // matters because vendor libraries export the same names as each other and as the hub.
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) continue;
      std::shared_ptr<TManufacturer> m;
      if (dlsym(module, "clGetErrorText")) m = setUpV11(module);
      // Also reached by a library that has clGetErrorText but failed the 1.1 setup.
      if (!m && dlsym(module, "clSerialInit")) {
        try {
          m = setUpV10(module);
        } catch (const std::bad_alloc&) {
          result = kErrSetupFailed;
          dlclose(module);
          continue;
        }
      }
      if (m) {
        // The place in this list fixes the hub's port numbers.
        gHub.list.push_back(std::move(m));
      } else {
        dlclose(module);
      }
    } catch (const std::bad_alloc&) {
      result = kErrOutOfMemory;
    }
  }
  return result;
}

int32_t discover() {
  if (gHub.discovered.load(std::memory_order_acquire)) return kOk;
  std::lock_guard<std::mutex> g(gHub.lock);
  // Another thread may have finished discovery while this one waited for the mutex.
  if (gHub.discovered.load(std::memory_order_relaxed)) return kOk;
  const int32_t result = discoverLocked();
  // Set whatever the result was. A failure is returned to the call that ran discovery; later calls
  // get kOk and work with the libraries that did load.
  gHub.discovered.store(true, std::memory_order_release);
  return result;
}

// A port held for the length of one export call.
class TPortCall {
 public:
  TPortCall() = default;
  // Both users build this under the hub mutex, so the count is taken before another thread can
  // remove the port's open_ entry.
  TPortCall(std::shared_ptr<TManufacturer> m, TSerialPort* p) : m_(std::move(m)), p_(p) {
    if (p_) p_->acquire();
  }
  TPortCall(const TPortCall&) = delete;
  TPortCall& operator=(const TPortCall&) = delete;
  TPortCall(TPortCall&& o) noexcept : m_(std::move(o.m_)), p_(std::exchange(o.p_, nullptr)) {}
  TPortCall& operator=(TPortCall&& o) noexcept {
    if (this != &o) {
      // The old port goes first, because its vendor close may need the library that the old m_
      // keeps loaded.
      if (p_) p_->release();
      m_ = std::move(o.m_);
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  // The body runs before m_ is destroyed, so the library is still loaded if this release closes
  // the vendor port.
  ~TPortCall() {
    if (p_) p_->release();
  }
  explicit operator bool() const { return p_ != nullptr; }
  TSerialPort* operator->() const { return p_; }
  TSerialPort* port() const { return p_; }
  const std::shared_ptr<TManufacturer>& manufacturer() const { return m_; }

 private:
  std::shared_ptr<TManufacturer> m_;
  TSerialPort* p_ = nullptr;
};

// Under the hub mutex.
TPortCall portByIndexLocked(uint32_t index) {
  for (const auto& m : gHub.list) {
    if (index < m->ports_.size()) return TPortCall(m, m->ports_[index].get());
    // Turns the hub index into one relative to the next manufacturer. With 2 and 3 ports, index 3
    // becomes 1 and picks the second manufacturer's port 1.
    index -= static_cast<uint32_t>(m->ports_.size());
  }
  return {};
}

TPortCall portByReference(void* ref) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(ref);
  // The hub's references are 32-bit and never start at 0, so null and wider pointers are turned
  // away without a search.
  if (value == 0 || value > 0xFFFFFFFFu) return {};
  std::lock_guard<std::mutex> g(gHub.lock);
  for (const auto& m : gHub.list) {
    for (TSerialPort* p : m->open_) {
      if (p->hubRef_ == value) return TPortCall(m, p);
    }
  }
  return {};
}

struct TErrorEntry {
  int32_t code;
  const char* text;
};

// clGetErrorText searches this before it asks a vendor. kErrSetupFailed has no entry, so that code
// goes to the named manufacturer.
constexpr TErrorEntry kErrorTexts[] = {
    {kOk, "Function returned successfully."},
    {kErrBufferTooSmall, "User buffer not large enough to hold data."},
    {kErrManuDoesNotExist, "The requested manufacturer DLL does not exist on your system."},
    {kErrPortInUse, "Port is valid but cannot be opened because it is in use."},
    {kErrTimeout, "Operation not completed within specified timeout period."},
    {kErrInvalidIndex, "Not a valid index."},
    {kErrInvalidReference, "The serial reference is not valid."},
    {kErrErrorNotFound, "Could not find the error description for this error code."},
    {kErrBaudRateNotSupported, "Requested baud rate not supported by this interface."},
    {kErrOutOfMemory, "System is out of memory and could not perform required actions."},
    {kErrRegistryKeyNotFound,
     "The required registry key could not be found (HKEY_LOCAL_MACHINE\\Software\\Cameralink\\CLSERIALPATH)."},
    {kErrInvalidPtr, "NULL pointer passed to function."},
    {kErrFunctionNotFound, "Function does not exist in the manufacturer's library."},
};

// A reference-based export: discovery, the reference, then the port call.
template <class F>
int32_t withPort(void* ref, F&& f) {
  if (const int32_t r = discover(); r != kOk) return r;
  // Lives until after f has returned. If another thread closes the reference meanwhile, the
  // vendor's close waits for this object's release.
  TPortCall call = portByReference(ref);
  if (!call) return kErrInvalidReference;
  return f(*call.port());
}

}  // namespace

CLSERIALHUB_EXPORT int32_t clSerialInit(uint32_t serialIndex, void** serialRef) {
  if (const int32_t r = discover(); r != kOk) return r;
  if (!serialRef) return kErrInvalidPtr;
  TPortCall call;
  {
    std::lock_guard<std::mutex> g(gHub.lock);
    // Only the lookup is under the mutex. The vendor's open may be slow and runs after it is let
    // go, with the port held by call.
    call = portByIndexLocked(serialIndex);
  }
  if (!call) return kErrInvalidIndex;
  if (const int32_t r = call->open(); r != kOk) return r;
  uint32_t ref = 0;
  try {
    std::lock_guard<std::mutex> g(gHub.lock);
    // Comes before acquire(): if push_back throws, no count has been taken for the entry and
    // call's destructor gives back its own.
    call.manufacturer()->open_.push_back(call.port());
    // This count belongs to the open_ entry and outlives call, which is what keeps the vendor port
    // open after the return.
    call->acquire();
    // The first opening gets n = 1. With base 0x40000005 and step 3 the references run 0x40000008,
    // 0x4000000B and so on, across all vendors.
    ref = gHub.base + gHub.step * (gHub.counter.fetch_add(1, std::memory_order_relaxed) + 1);
    call->hubRef_ = ref;
  } catch (const std::bad_alloc&) {
    return kErrOutOfMemory;
  }
  *serialRef = reinterpret_cast<void*>(static_cast<uintptr_t>(ref));
  return kOk;
}

CLSERIALHUB_EXPORT int32_t clSerialRead(void* serialRef, char* buffer, uint32_t* size, uint32_t timeoutMs) {
  return withPort(serialRef, [&](TSerialPort& p) { return p.read(buffer, size, timeoutMs); });
}

CLSERIALHUB_EXPORT int32_t clSerialWrite(void* serialRef, char* buffer, uint32_t* size, uint32_t timeoutMs) {
  return withPort(serialRef, [&](TSerialPort& p) { return p.write(buffer, size, timeoutMs); });
}

CLSERIALHUB_EXPORT void clSerialClose(void* serialRef) {
  if (discover() != kOk) return;
  const uintptr_t value = reinterpret_cast<uintptr_t>(serialRef);
  std::lock_guard<std::mutex> g(gHub.lock);
  for (const auto& m : gHub.list) {
    // A port opened twice has two entries with the same, newest reference, so each close with it
    // removes one of them. An unknown reference is ignored.
    auto it = std::find_if(m->open_.begin(), m->open_.end(), [&](TSerialPort* p) { return p->hubRef_ == value; });
    if (value != 0 && it != m->open_.end()) {
      TSerialPort* port = *it;
      m->open_.erase(it);
      // If this was the last holder, the vendor's close runs here, under the hub mutex. If a call
      // is still running on the port, it runs when that call ends.
      port->release();
      return;
    }
  }
}

CLSERIALHUB_EXPORT int32_t clFlushPort(void* serialRef) {
  return withPort(serialRef, [](TSerialPort& p) { return p.flush(); });
}

CLSERIALHUB_EXPORT int32_t clGetNumBytesAvail(void* serialRef, uint32_t* count) {
  // Run ahead of withPort, which does it again at no cost, so that a discovery error is reported
  // before a null pointer.
  if (const int32_t r = discover(); r != kOk) return r;
  if (!count) return kErrInvalidPtr;
  return withPort(serialRef, [&](TSerialPort& p) { return p.bytesAvailable(count); });
}

CLSERIALHUB_EXPORT int32_t clGetSupportedBaudRates(void* serialRef, uint32_t* rates) {
  if (const int32_t r = discover(); r != kOk) return r;
  if (!rates) return kErrInvalidPtr;
  return withPort(serialRef, [&](TSerialPort& p) { return p.supportedBaudRates(rates); });
}

CLSERIALHUB_EXPORT int32_t clSetBaudRate(void* serialRef, uint32_t rate) {
  return withPort(serialRef, [&](TSerialPort& p) { return p.setBaudRate(rate); });
}

CLSERIALHUB_EXPORT int32_t clGetNumPorts(uint32_t* count) {
  if (const int32_t r = discover(); r != kOk) return r;
  if (!count) return kErrInvalidPtr;
  std::lock_guard<std::mutex> g(gHub.lock);
  uint32_t total = 0;
  for (const auto& m : gHub.list) total += static_cast<uint32_t>(m->ports_.size());
  *count = total;
  return kOk;
}

CLSERIALHUB_EXPORT int32_t clGetPortInfo(uint32_t serialIndex, char* manufacturerName, uint32_t* nameSize,
                                         char* portId, uint32_t* idSize, uint32_t* version) {
  if (const int32_t r = discover(); r != kOk) return r;
  if (!manufacturerName || !nameSize || !portId || !idSize || !version) return kErrInvalidPtr;
  std::lock_guard<std::mutex> g(gHub.lock);
  // For a port nobody has open, the release at the end brings the count back to 0 and calls
  // close(), which finds no vendor reference and does nothing.
  TPortCall call = portByIndexLocked(serialIndex);
  if (!call) return kErrInvalidIndex;
  const std::string& name = call.manufacturer()->name_;
  const std::string& id = call->name_;
  const uint32_t nameNeed = static_cast<uint32_t>(name.size() + 1);
  const uint32_t idNeed = static_cast<uint32_t>(id.size() + 1);
  int32_t result = kErrBufferTooSmall;
  // Both texts are copied or neither is. "ACME-A" needs 7 bytes with its terminator, so an idSize
  // of 6 also holds back the name. Sizes and version are written either way, so the caller can try
  // again with the right buffers.
  if (*nameSize >= nameNeed && *idSize >= idNeed) {
    std::memcpy(manufacturerName, name.c_str(), nameNeed);
    std::memcpy(portId, id.c_str(), idNeed);
    result = kOk;
  }
  *nameSize = nameNeed;
  *idSize = idNeed;
  *version = call.manufacturer()->version();
  return result;
}

CLSERIALHUB_EXPORT int32_t clGetErrorText(const char* manufacturerName, int32_t errorCode, char* text,
                                          uint32_t* size) {
  if (!text || !size) return kErrInvalidPtr;
  // Comes before discovery, so the hub's own codes get their text even when no vendor can be
  // loaded. The manufacturer name plays no part here.
  for (const TErrorEntry& e : kErrorTexts) {
    if (e.code != errorCode) continue;
    const uint32_t need = static_cast<uint32_t>(std::strlen(e.text) + 1);
    // "Not a valid index." has 18 characters and needs 19 bytes; a size of 18 gives
    // kErrBufferTooSmall, with size set to 19.
    const bool fits = *size >= need;
    if (fits) std::memcpy(text, e.text, need);
    *size = need;
    return fits ? kOk : kErrBufferTooSmall;
  }
  if (const int32_t r = discover(); r != kOk) return r;
  if (!manufacturerName) return kErrManuDoesNotExist;  // no name names no manufacturer
  std::lock_guard<std::mutex> g(gHub.lock);
  for (const auto& m : gHub.list) {
    // The match is exact, including case, and the first manufacturer of that name answers. All 1.0
    // libraries share one name, and also the same answer.
    if (m->name_ == manufacturerName) return m->errorText(errorCode, text, size);
  }
  return kErrManuDoesNotExist;
}

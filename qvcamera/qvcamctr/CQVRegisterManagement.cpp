/*
 * Loads a camera's register sets from a description, a file list or a map file and gives access to
 * single registers by name. The sets are kept in order: the physical interface comes first, and
 * the logical ones after it hold a plain pointer to it as parent. ulInit has to run before any
 * lookup, and it also empties the physical list shared by the whole process, so a second object
 * that loads a file replaces the registers of the first. Writing a physical register refreshes its
 * neighbours at the same address and then the logical sets; writing a logical one sends the
 * physical registers it flagged.
 */
#include "CQVRegisterManagement.h"

#include <sys/stat.h>

#include <bit>
#include <set>
#include <string>
#include <utility>

#include "qvcamctr_ini.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"
#include "qvutils_services.h"

using namespace qvcamctr;

namespace {

const char* const kQVRegisterManagementSource = "CQVRegisterManagement.cpp";
const std::u16string kDashes(59, u'-');

// A new error with the text; the replaced error's text stays as a trace line, so the
// cause is not lost.
uint32_t failWithCause(uint32_t code, int line, const char16_t* text) {
  // The old message must be fetched before fail() replaces it. Only its first line is kept: "a\nb"
  // becomes "a", and a text without a line break is kept whole. An empty message adds no trace
  // line.
  char16_t cause[512] = {};
  ulError_GetMessageW(cause, 512, nullptr);
  std::u16string why = cause;
  why = why.substr(0, why.find(u'\n'));
  fail(code, kQVRegisterManagementSource, line, text);
  return why.empty() ? code : ulError_Trace2(kQVRegisterManagementSource, line, u"%s", why.c_str());
}

// The error with the text the register library has always given, and what it is about (a
// file, a register's name) as a trace line in its details.
uint32_t failAbout(uint32_t code, int line, const char16_t* text, const char16_t* what, const std::u16string& which) {
  fail(code, kQVRegisterManagementSource, line, text);
  return ulError_Trace2(kQVRegisterManagementSource, line, u"%s '%s'", what, which.c_str());
}

// Paths in a register file list are taken beside the list unless they are absolute.
std::u16string beside(const std::u16string& list, const std::u16string& path) {
  // An empty path stays empty, so the caller's existence check is not given the bare folder
  // instead.
  if (path.empty() || path.front() == u'/') return path;
  char16_t folder[4096] = {};
  // The folder is put before the path with nothing in between, so it has to end in a slash:
  // "/cfg/" and "phys.ini" give "/cfg/phys.ini". If the split fails, the path is used as written.
  if (ulFileWork_SplitAndMergeW(list.c_str(), 24, folder, 4096)) return path;
  return folder + path;
}

}  // namespace

CQVRegisterManagement::CQVRegisterManagement(void* camera) : mCamera(camera) {}
// Copies share the interface objects, so a value changed through one copy is seen through the
// other.
CQVRegisterManagement::CQVRegisterManagement(const CQVRegisterManagement& other) = default;
CQVRegisterManagement& CQVRegisterManagement::operator=(const CQVRegisterManagement& other) = default;
CQVRegisterManagement::~CQVRegisterManagement() { vRelease(); }

// Drops the interfaces only. The shared physical list is left alone and is cleared separately in
// ulInit.
void CQVRegisterManagement::vRelease() { mInterfaces.clear(); }

CQVCameraRegisterInterfaceBasic* CQVRegisterManagement::pGetInterface(uint32_t i) const {
  return i < mInterfaces.size() ? mInterfaces[i].get() : nullptr;
}

// The handle must be set before ulInitAllRegister, which returns 0 without touching a register
// when there is none.
std::unique_ptr<CQVCameraRegisterInterfacePhys> CQVRegisterManagement::pNewPhysical() {
  auto phys = std::make_unique<CQVCameraRegisterInterfacePhys>(nullptr);
  phys->vSetCameraHandle(mCamera);
  return phys;
}

// The old sets are dropped before the file name is even checked, so a failed call leaves nothing
// of them. The extension picks the loader and must match in lower case; with any other extension
// the result is 0 and no interface is loaded.
uint32_t CQVRegisterManagement::ulInit(const char16_t* fileName, uint32_t flags) {
  vRelease();
  CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys.clear();
  if (!fileName) return fail(kNullPointer, kQVRegisterManagementSource, __LINE__, u"no file name");
  const std::u16string file = fileName;
  if (!ulFileWork_ExistFileW(file.c_str()))
    return failAbout(kFileMissing, __LINE__, u"describtion file dos'nt exist", u"file", file);
  char16_t ext[260] = {};
  ulFileWork_SplitAndMergeW(file.c_str(), 2, ext, 260);
  const std::u16string extension = ext;
  if (extension == u".rfl") return ulLoadList(file, flags);
  if (extension == u".ini") return ulLoadDescription(file, flags);
  if (extension == u".rdf") return ulLoadMap(file, flags);
  return 0;
}

// The interface joins the list only after reading and initialising have both succeeded. Registers
// already appended to the shared list stay there after a failure until the next ulInit.
uint32_t CQVRegisterManagement::ulLoadDescription(const std::u16string& file, uint32_t flags) {
  auto phys = pNewPhysical();
  if (phys->ulReadRegisterDescription(file.c_str()))
    return failWithCause(kFileMissing, __LINE__, u"read register description");
  if (phys->ulInitAllRegister(flags)) return failWithCause(kInitFailed, __LINE__, u"init all register");
  mInterfaces.push_back(std::move(phys));
  return 0;
}

// Loads the physical description first, since the logical sets need its interface as parent and
// its registers for their snapshot.
uint32_t CQVRegisterManagement::ulLoadList(const std::u16string& file, uint32_t flags) {
  TIni ini;
  if (ini.open(file, 0)) return trace(kQVRegisterManagementSource, __LINE__, "open register file list");
  const std::string section = "CAM_REGFILELIST";
  uint32_t files = 0;
  if (readUnsigned(ini.get(), section, "Files", 0, &files)) return trace(kQVRegisterManagementSource, __LINE__, "read Files");
  if (files == 0) return fail(kBadContent, kQVRegisterManagementSource, __LINE__, u"no valid regfile count");
  std::u16string physical;
  if (readText(ini.get(), section, "PhyRegisters", u"", &physical)) return trace(kQVRegisterManagementSource, __LINE__, "read PhyRegisters");
  physical = beside(file, physical);
  if (!ulFileWork_ExistFileW(physical.c_str()))
    return failAbout(kFileMissing, __LINE__, u"physical describtion dos'nt exist", u"file", physical);
  if (uint32_t r = ulLoadDescription(physical, flags)) return r;

  // Each description once: the same file named again and again would load its registers
  // again and again, as many times as the list has lines.
  std::set<std::pair<dev_t, ino_t>> loaded;
  // Compares device and inode instead of the path, so two spellings of a path or a link to the
  // same file count as one. If stat fails, the file passes as new and the reader that opens it
  // reports the problem.
  auto firstTime = [&](const std::u16string& path) {
    struct stat st{};
    return ::stat(narrow(path).c_str(), &st) != 0 || loaded.insert({st.st_dev, st.st_ino}).second;
  };
  // Enters the physical file too, so it cannot be listed again as a logical one.
  firstTime(physical);
  // "Files" includes the physical description: 3 means "PhyRegisters", "LogRegisters0" and
  // "LogRegisters1", and 1 means no logical set. Zero was refused above.
  for (uint32_t i = 0; i + 1 < files; ++i) {
    const std::string key = "LogRegisters" + std::to_string(i);
    std::u16string path;
    if (readText(ini.get(), section, key.c_str(), u"", &path)) return trace(kQVRegisterManagementSource, __LINE__, "read LogRegisters");
    path = beside(file, path);
    if (!ulFileWork_ExistFileW(path.c_str())) return fail(kFileMissing, kQVRegisterManagementSource, __LINE__, path + u" dosnt exist !!");
    if (!firstTime(path))
      return fail(kBadContent, kQVRegisterManagementSource, __LINE__, file + u": " + path + u" is listed twice");
    auto log = std::make_shared<CQVCameraRegisterInterfaceLog>(mInterfaces.front().get());
    if (log->ulReadRegisterDescription(path.c_str()))
      return failWithCause(kFileMissing, __LINE__, u"read register description");
    // Nothing is lost by ignoring this result, as the logical version always returns 0.
    ignore(log->ulInitAllRegister(flags));
    mInterfaces.push_back(std::move(log));
  }
  return 0;
}

// Unlike the list loader, this adds an interface before reading it, so after a failure the
// unfinished one stays in the list until vRelease or the next ulInit.
uint32_t CQVRegisterManagement::ulLoadMap(const std::u16string& file, uint32_t flags) {
  TIni ini;
  if (ini.open(file, 0)) return trace(kQVRegisterManagementSource, __LINE__, "open register map");
  uint32_t count = 0;
  if (readUnsigned(ini.get(), "Header", "Count", 0, &count)) return trace(kQVRegisterManagementSource, __LINE__, "reading Header");
  // Every interface has its section; a larger count is a broken file.
  const uint32_t sections = sectionCount(ini.get());
  if (count > sections)
    return fail(kBadContent, kQVRegisterManagementSource, __LINE__, u"Count of interfaces exceeds the map file's sections");
  // So do the registers of all interfaces together (each has its section): every count
  // alone may fit while count times registers grows with the square of the file.
  uint64_t registers = 0;
  // With 100 sections, 10 interfaces of 50 registers each would pass one by one, but their sum of
  // 500 is refused. The sum has 64 bits because two counts of 0x80000000 would add up to 0 in 32.
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t n = 0;
    if (readUnsigned(ini.get(), "Interface_" + std::to_string(k), "Registers", 0, &n))
      return trace(kQVRegisterManagementSource, __LINE__, "reading Registers");
    registers += n;
  }
  if (registers > sections)
    return fail(kBadContent, kQVRegisterManagementSource, __LINE__,
                file + u": " + wide(std::to_string(registers)) + u" registers in " + wide(std::to_string(count)) +
                    u" interfaces but only " + wide(std::to_string(sections)) + u" sections");
  for (uint32_t k = 0; k < count; ++k) {
    const std::u16string section = wide("Interface_" + std::to_string(k));
    // Position decides the kind: section "Interface_0" is the physical set and all later ones are
    // logical with it as parent.
    if (k == 0) {
      mInterfaces.push_back(pNewPhysical());
      if (mInterfaces.back()->ulReadRegisterDescription(ini.get(), section.c_str()))
        return trace(kQVRegisterManagementSource, __LINE__, "read physical register description");
    } else {
      mInterfaces.push_back(std::make_shared<CQVCameraRegisterInterfaceLog>(mInterfaces.front().get()));
      if (mInterfaces.back()->ulReadRegisterDescription(ini.get(), section.c_str()))
        return trace(kQVRegisterManagementSource, __LINE__, "read logical register description");
    }
    // Initialised inside the loop so that the physical values are in place before the first
    // logical set is derived from them.
    if (mInterfaces.back()->ulInitAllRegister(flags)) return trace(kQVRegisterManagementSource, __LINE__, "init all register");
  }
  return 0;
}

// Searches the interfaces in order and returns the first exact match, so a physical register hides
// a logical one of the same name. The holder is set only when a register is found. The pointer is
// lent and ends when its set is released or the shared list is cleared.
CQVCameraRegisterBasic* CQVRegisterManagement::pFind(const char16_t* name,
                                                     CQVCameraRegisterInterfaceBasic** holder) const {
  if (!name) return nullptr;
  const std::u16string_view wanted = name;
  for (const auto& iface : mInterfaces) {
    const uint32_t n = iface->ulSize();
    for (uint32_t i = 0; i < n; ++i) {
      CQVCameraRegisterBasic* reg = iface->pGetRegister(i);
      if (reg && wanted == reg->GetRegisterName()) {
        *holder = iface.get();
        return reg;
      }
    }
  }
  return nullptr;
}

// The value is stored in the register first, because the steps after it send what the register
// holds. Failed transfers to the camera are not reported; an unknown or null name is.
uint32_t CQVRegisterManagement::ulWriteRegister(const char16_t* name, uint32_t value) {
  CQVCameraRegisterInterfaceBasic* holder = nullptr;
  CQVCameraRegisterBasic* reg = pFind(name, &holder);
  if (!reg) return failAbout(kBadContent, __LINE__, u"register not found", u"register", name ? name : u"");
  reg->vSetValueULong(value);
  if (!reg->bGetPhysical()) {
    // The logical register has flagged the physical registers it changed.
    ignore(holder->ulUpdatePhysicalRegister());
    return 0;
  }
  const uint32_t word = holder->ulWriteRegisterValue(*reg, true);
  // The word read back goes to all registers at this address. A D register is left out because its
  // word is the bit pattern of a float, not a set of fields.
  if (reg->GetRegisterType() != QVRegTyp::D) holder->vUpdateAddress(reg->ulGetRegisterAddress(), word);
  // Starts at 1 because index 0 is the physical interface; the logical sets after it are
  // recomputed from the new values.
  for (size_t i = 1; i < mInterfaces.size(); ++i) mInterfaces[i]->vPhysicalChanged();
  return 0;
}

// For a D register the result is the bit pattern of the float, so 1.5 is returned as 0x3FC00000;
// the caller has to convert it.
uint32_t CQVRegisterManagement::ulReadRegister(const char16_t* name, uint32_t* value) {
  if (!value) return fail(kNullPointer, kQVRegisterManagementSource, __LINE__, u"no value variable");
  CQVCameraRegisterInterfaceBasic* holder = nullptr;
  CQVCameraRegisterBasic* reg = pFind(name, &holder);
  if (!reg) return failAbout(kBadContent, __LINE__, u"register not found", u"register", name ? name : u"");
  if (!reg->bGetPhysical()) {
    // A logical register is worked out from the physical registers at the time of the call; this
    // method sends no read request to the camera for it.
    reg->ulMapFromPhysicalRegister();
    *value = reg->ulGetULong();
    return 0;
  }
  const uint32_t address = reg->ulGetRegisterAddress();
  if (reg->GetRegisterType() == QVRegTyp::D) {
    const uint32_t kept = std::bit_cast<uint32_t>(static_cast<float>(reg->dGetDouble()));
    uint32_t word = kept;
    ignore(holder->ulReceiveRegister(address, &word));
    // Replaced only if the camera's word differs. A stored 0.1 would otherwise come back as the
    // nearest float, about 0.100000001, although nothing had changed.
    if (word != kept) reg->vSetValueDouble(std::bit_cast<float>(word));
    *value = word;
    return 0;
  }
  // Builds the word that stands for the register's present value, to be used if the read brings
  // nothing. With shift 8, mask 0x0F00, value 3 and last word 0x1234 it is 0x0300 | 0x1034 =
  // 0x1334, so mapping it back gives 3 again.
  uint32_t shift = 0, mask = 0;
  reg->vGetMapping(&shift, &mask);
  // Without an answer the register keeps its value.
  uint32_t word = mask ? ((reg->ulGetULong() << shift) & mask) | (reg->ulGetValueGlobal() & ~mask) : reg->ulGetULong();
  ignore(holder->ulReceiveRegister(address, &word));
  // The full word goes into the register, and the caller then gets the register's own value, which
  // for a field is not the whole word.
  reg->vSetValueMapped(word);
  *value = reg->ulGetULong();
  return 0;
}

// Writes the layout that ulLoadMap reads. The position in the list becomes the section number, so
// the physical interface has to be at index 0. The first error ends the call before save().
uint32_t CQVRegisterManagement::ulWriteRegisterMapFile(const char16_t* fileName) {
  TIni ini;
  if (ini.open(field(fileName), 2)) return trace(kQVRegisterManagementSource, __LINE__, "open register file");
  if (writeUnsigned(ini.get(), "Header", "Count", static_cast<uint32_t>(mInterfaces.size()), false) ||
      writeText(ini.get(), "Header", "LastChange", now(u"%D %T")) || writeText(ini.get(), "Header", "##", kDashes))
    return trace(kQVRegisterManagementSource, __LINE__, "Save Register Desc");
  for (size_t i = 0; i < mInterfaces.size(); ++i) {
    const std::u16string section = wide("Interface_" + std::to_string(i));
    if (i > 0 && writeText(ini.get(), narrow(section), "##", kDashes)) return trace(kQVRegisterManagementSource, __LINE__, "Save Register Desc");
    if (mInterfaces[i]->ulWriteRegisterDescription(ini.get(), section.c_str()))
      return trace(kQVRegisterManagementSource, __LINE__, "Save Register Desc");
  }
  // The file appears whole or not at all.
  if (ini.save()) return trace(kQVRegisterManagementSource, __LINE__, "Save Register Desc");
  return 0;
}

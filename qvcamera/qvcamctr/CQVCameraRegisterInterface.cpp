/*
 * Reads sets of camera registers from ini descriptions, keeps their values in step with the
 * camera, and writes the sets and their values back to files. Physical registers go into one list
 * shared by the whole process; each logical set owns its registers and takes a snapshot of
 * pointers into that list, so the physical description has to be read first. A value goes out as a
 * full 32-bit word, is read back from the same address, and the word read back becomes the
 * register's value. Logical sets touch no hardware themselves: their update request climbs the
 * parent chain to the physical interface, which writes the registers flagged for update.
 */
#include "CQVCameraRegisterInterface.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <string>

#include "AppendFile.h"
#include "TReportFile.h"
#include "qvcamctr_ini.h"
#include "qvutils_camera.h"
#include "qvutils_error.h"
#include "qvutils_services.h"
#include "qvexception.h"

using namespace qvcamctr;

namespace {

const char* const kQVCameraRegisterInterfaceSource = "CQVCameraRegisterInterface.cpp";

// Puts a field's value into its bits of a full word and leaves the other bits as they are. With
// shift 4, mask 0xF0, value 5 and word 0x12F3, the shifted value is 0x50, the kept bits are
// 0x1203, and the result is 0x1253. Value bits that do not fit the mask are cut off. A mask of 0
// would return the word unchanged, so callers test for it first.
uint32_t merged(const CQVCameraRegisterBasic& reg, uint32_t value, uint32_t word) {
  uint32_t shift = 0, mask = 0;
  reg.vGetMapping(&shift, &mask);
  return ((value << shift) & mask) | (word & ~mask);
}

}  // namespace

// ---- the shared physical list

CQVCameraRegisterVector::~CQVCameraRegisterVector() = default;

CQVCameraRegisterBasic* CQVCameraRegisterVector::operator[](uint32_t i) const {
  return i < mRegisters.size() ? mRegisters[i].get() : nullptr;
}

// The returned pointer stays valid while the list grows, because the vector moves the owning
// pointers and not the registers. It ends with clear().
CQVCameraRegisterBasic* CQVCameraRegisterVector::pAppend(std::unique_ptr<CQVCameraRegisterBasic> reg) {
  mRegisters.push_back(std::move(reg));
  return mRegisters.back().get();
}

// The generation has to change together with the contents: it is the mark by which a holder of an
// older pointer list can tell that its registers are gone.
void CQVCameraRegisterVector::clear() {
  mRegisters.clear();
  ++mGeneration;
}

TCameraRegisterList CQVCameraRegisterVector::pointers() const {
  TCameraRegisterList list;
  list.reserve(mRegisters.size());
  for (const auto& r : mRegisters) list.push_back(r.get());
  return list;
}

// The one list behind all interfaces. Reading a physical description through any of them appends
// here, and nothing in this class empties it, so a caller loading a new set clears it first.
CQVCameraRegisterVector CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys;

// ---- base

CQVCameraRegisterInterfaceBasic::CQVCameraRegisterInterfaceBasic(CQVCameraRegisterInterfaceBasic* parent)
    : mParent(parent) {}
// The parent is copied as a plain pointer, so it must outlive the copies as well as the original.
CQVCameraRegisterInterfaceBasic::CQVCameraRegisterInterfaceBasic(const CQVCameraRegisterInterfaceBasic&) = default;
CQVCameraRegisterInterfaceBasic& CQVCameraRegisterInterfaceBasic::operator=(const CQVCameraRegisterInterfaceBasic&) =
    default;
CQVCameraRegisterInterfaceBasic::~CQVCameraRegisterInterfaceBasic() = default;

uint32_t CQVCameraRegisterInterfaceBasic::ulSize() { return static_cast<uint32_t>(mRegisters.size()); }

CQVCameraRegisterBasic* CQVCameraRegisterInterfaceBasic::pGetRegister(uint32_t i) {
  return i < mRegisters.size() ? mRegisters[i].get() : nullptr;
}

// Reads the set keys first, then one section per register. Registers are appended, so a second
// call on the same object adds to what is there. mCount is stored before the registers are read;
// after a failure it can be larger than the number of registers held, which is why later loops
// also check the list size.
uint32_t CQVCameraRegisterInterfaceBasic::ulReadDescription(void* ini, const std::string& setSection,
                                                            const std::string& registerPrefix, bool logical) {
  if (uint32_t r = readText(ini, setSection, "Name", u"register set", &mName)) return r;
  if (uint32_t r = readText(ini, setSection, "CameraRevision", u"Rev.0", &mCameraRevision)) return r;
  if (uint32_t r = readText(ini, setSection, "HardRevision", u"Rev.0", &mHardRevision)) return r;
  if (uint32_t r = readText(ini, setSection, "SoftRevision", u"Rev.0", &mSoftRevision)) return r;
  if (uint32_t r = readUnsigned(ini, setSection, "Registers", 0, &mCount)) return r;
  // A count beyond anything the file can describe is a broken file, not a request for
  // millions of default registers.
  if (mCount > sectionCount(ini))
    return fail(kBadContent, kQVCameraRegisterInterfaceSource, __LINE__,
                wide(setSection) + u": " + wide(std::to_string(mCount)) + u" registers but too few sections");

  // One list of the physical registers for all logical registers of the set.
  const auto physical = logical ? std::make_shared<const TCameraRegisterList>(pCameraRegisterVectorPhys.pointers())
                                : nullptr;
  for (uint32_t i = 0; i < mCount; ++i) {
    const std::u16string section = wide(registerPrefix + std::to_string(i));
    // Physical registers go straight to the shared list, which owns them from pAppend on, even if
    // reading their section then fails. mRegisters of this object stays untouched.
    if (!logical) {
      CQVCameraRegisterBasic* reg = pCameraRegisterVectorPhys.pAppend(std::make_unique<CQVCameraRegisterStd>());
      if (reg->ulReadIni(ini, section.c_str()))
        return ulError_Trace2(kQVCameraRegisterInterfaceSource, __LINE__, u"error reading section: %s", section.c_str());
      reg->vSetPhysical(true);
      continue;
    }
    std::u16string name;
    if (uint32_t r = readText(ini, narrow(section), "Name", u"", &name)) return r;
    std::shared_ptr<CQVCameraRegisterBasic> reg;
    // The name alone decides the class of a logical register, and it must match exactly. Since the
    // class has to be known before the object exists, the name is read here ahead of ulReadIni.
    if (name == u"Integration_Mode")
      reg = std::make_shared<CQVCameraRegisterIntegrationMode>();
    else if (name == u"Pulse_Start" || name == u"Pulse_Duration")
      reg = std::make_shared<CQVCameraRegisterPulse>();
    else
      reg = std::make_shared<CQVCameraRegisterStd>();
    mRegisters.push_back(reg);
    // Handed over before ulReadIni so that the physical list is in place while the section is
    // read. All logical registers of one call share the same snapshot; physical registers appended
    // later are not in it.
    reg->vSetPhysicalVector(physical);
    if (reg->ulReadIni(ini, section.c_str()))
      return ulError_Trace2(kQVCameraRegisterInterfaceSource, __LINE__, u"error reading section: %s", section.c_str());
  }
  return 0;
}

// In a file of its own the set is described in "global" and the registers in "Register0",
// "Register1" and so on.
uint32_t CQVCameraRegisterInterfaceBasic::ulReadRegisterDescription(const char16_t* file) {
  TIni ini;
  if (uint32_t r = ini.openExisting(file)) return r;
  return ulReadDescription(ini.get(), "global", "Register", false);
}

// In a map file the section name is also the prefix: for "Interface_0" the registers are read from
// "Interface_0_0", "Interface_0_1" and so on.
uint32_t CQVCameraRegisterInterfaceBasic::ulReadRegisterDescription(void* ini, const char16_t* section) {
  const std::string s = narrow(field(section));
  return ulReadDescription(ini, s, s + "_", false);
}

// Writes the layout that ulReadRegisterDescription(ini, section) reads back. The revisions are
// written for physical sets only; a logical set read back without them gets the default "Rev.0".
uint32_t CQVCameraRegisterInterfaceBasic::ulWriteRegisterDescription(void* ini, const char16_t* sectionName) {
  const std::string section = narrow(field(sectionName));
  // Only registers that exist are written, and the count says so.
  const uint32_t available = mPhysical ? pCameraRegisterVectorPhys.size() : static_cast<uint32_t>(mRegisters.size());
  // If a description announced 8 registers but only 6 are held, 6 is written and the loop stops
  // there, so the index never leaves the list.
  const uint32_t count = std::min(mCount, available);
  ignore(writeText(ini, section, "Name", mName));
  ignore(writeUnsigned(ini, section, "Registers", count, false));
  if (mPhysical && (writeText(ini, section, "CameraRevision", mCameraRevision) ||
                    writeText(ini, section, "HardRevision", mHardRevision) ||
                    writeText(ini, section, "SoftRevision", mSoftRevision)))
    return trace(kQVCameraRegisterInterfaceSource, __LINE__, "write info to desc file");
  for (uint32_t i = 0; i < count; ++i) {
    CQVCameraRegisterBasic* reg = mPhysical ? pCameraRegisterVectorPhys[i] : mRegisters[i].get();
    const std::u16string regSection = wide(section + "_" + std::to_string(i));
    if (reg->ulWriteIni(ini, regSection.c_str())) return trace(kQVCameraRegisterInterfaceSource, __LINE__, "write register to desc file");
  }
  return 0;
}

// Takes the registers from the shared list whichever interface it is called on, and saves just
// those marked by bGetconfig(). ulReadRegisterBehaviorFile applies the same test.
uint32_t CQVCameraRegisterInterfaceBasic::ulWriteRegisterBehaviorFile(const char16_t* file) {
  TIni ini;
  if (ini.open(field(file), 2)) return trace(kQVCameraRegisterInterfaceSource, __LINE__, "open behavior file");
  ignore(writeText(ini.get(), "Header", "LastChange", now(u"%D, %T")));
  for (uint32_t i = 0; i < pCameraRegisterVectorPhys.size(); ++i) {
    const CQVCameraRegisterBasic* reg = pCameraRegisterVectorPhys[i];
    if (reg->bGetconfig())
      ignore(writeUnsigned(ini.get(), "Physical Register", narrow(reg->GetRegisterName()).c_str(), reg->ulGetULong(),
                           true));
  }
  if (ini.save()) return trace(kQVCameraRegisterInterfaceSource, __LINE__, "write behavior file");
  return 0;
}

// Restores saved values and sends them to the camera register by register. It stops at the first
// failed transfer, and registers handled before that keep their new values. Where send and receive
// do nothing, as without a camera handle, the word stays as built here and the register takes the
// value from the file.
uint32_t CQVCameraRegisterInterfaceBasic::ulReadRegisterBehaviorFile(const char16_t* file) {
  TIni ini;
  if (ini.openExisting(file)) return trace(kQVCameraRegisterInterfaceSource, __LINE__, "open behavior file");
  for (uint32_t i = 0; i < pCameraRegisterVectorPhys.size(); ++i) {
    CQVCameraRegisterBasic& reg = *pCameraRegisterVectorPhys[i];
    if (!reg.bGetconfig()) continue;
    // The current value doubles as the default, so a register without an entry in the file is sent
    // its present value again.
    uint32_t value = reg.ulGetULong();
    if (uint32_t r = readUnsigned(ini.get(), "Physical Register", narrow(reg.GetRegisterName()).c_str(),
                                  reg.ulGetULong(), &value))
      return r;
    if (reg.GetAccessType() != QVAccessType::READ_WRITE) continue;
    const uint32_t address = reg.ulGetRegisterAddress();
    uint32_t mask = 0;
    reg.vGetMapping(nullptr, &mask);
    uint32_t word = value;
    if (mask) {
      // Other fields may share this address, so the field is merged into the camera's current
      // word. The last known word is the starting value in case the read brings nothing.
      uint32_t current = reg.ulGetValueGlobal();
      ignore(ulReceiveRegister(address, &current));
      word = merged(reg, value, current);
    }
    if (uint32_t r = ulSendRegister(address, word)) return r;
    if (uint32_t r = ulReceiveRegister(address, &word)) return r;
    reg.vSetValueMapped(word);
  }
  return 0;
}

// The forms that take a name do nothing and return 0. The derived classes here override the
// address forms and bring these in with using declarations, since an override would otherwise hide
// them.
uint32_t CQVCameraRegisterInterfaceBasic::ulSendRegister(const char16_t*, uint32_t) { return 0; }
uint32_t CQVCameraRegisterInterfaceBasic::ulReceiveRegister(const char16_t*, uint32_t*) { return 0; }
uint32_t CQVCameraRegisterInterfaceBasic::ulInitAllRegister(uint32_t) { return 0; }
uint32_t CQVCameraRegisterInterfaceBasic::ulRefresh() { return 0; }

// Passes the request up until a class that overrides it answers. A logical set has no override, so
// the call ends at its physical parent; without a parent it returns 0.
uint32_t CQVCameraRegisterInterfaceBasic::ulUpdatePhysicalRegister() {
  return mParent ? mParent->ulUpdatePhysicalRegister() : 0;
}

// Recomputes the set's own registers from the physical ones. For a physical interface this does
// nothing, as its registers are in the shared list and not in mRegisters.
void CQVCameraRegisterInterfaceBasic::vPhysicalChanged() {
  for (const auto& reg : mRegisters) reg->ulMapFromPhysicalRegister();
}

// If the read-back fails, word still holds what was sent, so the register and the caller get that
// value.
uint32_t CQVCameraRegisterInterfaceBasic::ulWriteRegisterValue(CQVCameraRegisterBasic& reg, bool wait) {
  const uint32_t address = reg.ulGetRegisterAddress();
  if (reg.GetRegisterType() == QVRegTyp::D) {
    // The camera holds the value in single precision, and its bit pattern is what travels: 1.5 is
    // sent as 0x3FC00000. The register then takes the value read back, rounded to float.
    uint32_t word = std::bit_cast<uint32_t>(static_cast<float>(reg.dGetDouble()));
    ignore(ulSendRegister(address, word));
    if (wait) ulMutex_Sleep(10);
    ignore(ulReceiveRegister(address, &word));
    reg.vSetValueDouble(std::bit_cast<float>(word));
    return word;
  }
  uint32_t mask = 0;
  reg.vGetMapping(nullptr, &mask);
  uint32_t word = reg.ulGetULong();
  // A mask takes precedence over the bit register rule. For a bit register with clear mask 0xF0
  // and bit value 0x06, a current word of 0xA1 gives 0xA0 | 0x06 = 0xA6. With neither, the
  // register's value is the whole word and no read is needed beforehand.
  if (mask || reg.bGetBitReg()) {
    uint32_t current = reg.ulGetValueGlobal();
    ignore(ulReceiveRegister(address, &current));
    word = mask ? merged(reg, reg.ulGetULong(), current) : (current & reg.ulGetBitClearMask()) | reg.ulGetBitValue();
  }
  ignore(ulSendRegister(address, word));
  if (wait) ulMutex_Sleep(10);
  ignore(ulReceiveRegister(address, &word));
  reg.vSetValueMapped(word);
  return word;
}

// ---- logical registers

CQVCameraRegisterInterfaceLog::CQVCameraRegisterInterfaceLog(CQVCameraRegisterInterfaceBasic* parent)
    : CQVCameraRegisterInterfaceBasic(parent) {}
CQVCameraRegisterInterfaceLog::~CQVCameraRegisterInterfaceLog() = default;

// The physical description must already be loaded, because the snapshot of the shared list is
// taken during this call.
uint32_t CQVCameraRegisterInterfaceLog::ulReadRegisterDescription(const char16_t* file) {
  TIni ini;
  if (uint32_t r = ini.openExisting(file)) return r;
  return ulReadDescription(ini.get(), "global", "Register", true);
}

uint32_t CQVCameraRegisterInterfaceLog::ulReadRegisterDescription(void* ini, const char16_t* section) {
  const std::string s = narrow(field(section));
  return ulReadDescription(ini, s, s + "_", true);
}

// Logical registers have no word of their own on the camera, so both address forms do nothing, and
// the receiving one leaves the caller's variable unchanged.
uint32_t CQVCameraRegisterInterfaceLog::ulSendRegister(uint32_t, uint32_t) { return 0; }
uint32_t CQVCameraRegisterInterfaceLog::ulReceiveRegister(uint32_t, uint32_t*) { return 0; }

uint32_t CQVCameraRegisterInterfaceLog::ulInitAllRegister(uint32_t) {
  // Both limits are needed: mCount comes from the description and may exceed the list after a read
  // that broke off.
  for (uint32_t i = 0; i < mCount && i < mRegisters.size(); ++i) mRegisters[i]->ulMapFromPhysicalRegister();
  return 0;
}

// ---- physical registers

CQVCameraRegisterInterfacePhys::CQVCameraRegisterInterfacePhys(CQVCameraRegisterInterfaceBasic* parent)
    : CQVCameraRegisterInterfaceBasic(parent) {
  // Makes the base class write descriptions from the shared list and include the revisions.
  mPhysical = true;
}
CQVCameraRegisterInterfacePhys::~CQVCameraRegisterInterfacePhys() = default;

// Counts the shared list, so two physical interfaces in one process report the same registers.
uint32_t CQVCameraRegisterInterfacePhys::ulSize() { return pCameraRegisterVectorPhys.size(); }

CQVCameraRegisterBasic* CQVCameraRegisterInterfacePhys::pGetRegister(uint32_t i) {
  return pCameraRegisterVectorPhys[i];
}

uint32_t CQVCameraRegisterInterfacePhys::ulReadRegisterDescription(const char16_t* file) {
  TIni ini;
  if (uint32_t r = ini.openExisting(file)) return r;
  if (uint32_t r = ulReadDescription(ini.get(), "global", "Register", false)) return r;
  return readText(ini.get(), "global", "RegisterProperty", u"", &mRegisterProperty);
}

// "RegisterProperty" is not read from a map section; the member keeps the value it had.
uint32_t CQVCameraRegisterInterfacePhys::ulReadRegisterDescription(void* ini, const char16_t* section) {
  return CQVCameraRegisterInterfaceBasic::ulReadRegisterDescription(ini, section);
}

// Without a camera handle this reports success and logs nothing. The protocol line follows the
// write, so a failed write leaves no line.
uint32_t CQVCameraRegisterInterfacePhys::ulSendRegister(uint32_t address, uint32_t value) {
  if (!mCamera) return 0;
  if (qvutils::ulCamera_WritePhysicalRegister(static_cast<QVDATAHANDLE*>(mCamera), address, value))
    return trace(kQVCameraRegisterInterfaceSource, __LINE__, "write physical register");
  vWriteProtokoll(address, value);
  return 0;
}

uint32_t CQVCameraRegisterInterfacePhys::ulReceiveRegister(uint32_t address, uint32_t* value) {
  if (!mCamera) return 0;
  if (!value) return fail(kNullPointer, kQVCameraRegisterInterfaceSource, __LINE__, u"no value variable");
  if (qvutils::ulCamera_ReadPhysicalRegister(static_cast<QVDATAHANDLE*>(mCamera), address, value))
    return trace(kQVCameraRegisterInterfaceSource, __LINE__, "read physical register");
  return 0;
}

// Only flags 0 can return an error, from the first failed read. The writing modes go through
// ulWriteRegisterValue, which does not report failed transfers.
uint32_t CQVCameraRegisterInterfacePhys::ulInitAllRegister(uint32_t flags) {
  // Without a camera the registers keep the values of their description.
  if (!mCamera) return 0;
  for (uint32_t i = 0; i < pCameraRegisterVectorPhys.size(); ++i) {
    CQVCameraRegisterBasic& reg = *pCameraRegisterVectorPhys[i];
    if (flags == 0) {
      uint32_t word = 0;
      if (uint32_t r = ulReceiveRegister(reg.ulGetRegisterAddress(), &word)) return r;
      if (reg.GetRegisterType() == QVRegTyp::D)
        reg.vSetValueDouble(std::bit_cast<float>(word));
      else
        reg.vSetValueMapped(word);
      continue;
    }
    // Read-only registers and those not marked physical are never written. With flags 1 the
    // default has to be set before the write, since ulWriteRegisterValue sends whatever value the
    // register holds.
    if (reg.GetAccessType() != QVAccessType::READ_WRITE || !reg.bGetPhysical()) continue;
    if (flags == 1) reg.vSetValueDefault();
    ulWriteRegisterValue(reg, true);
  }
  return 0;
}

// Reads the physical registers again. Logical registers are not recomputed here; that takes
// vPhysicalChanged() or their own ulInitAllRegister().
uint32_t CQVCameraRegisterInterfacePhys::ulRefresh() { return ulInitAllRegister(0); }

uint32_t CQVCameraRegisterInterfacePhys::ulUpdatePhysicalRegister() {
  for (uint32_t i = 0; i < pCameraRegisterVectorPhys.size(); ++i) {
    CQVCameraRegisterBasic& reg = *pCameraRegisterVectorPhys[i];
    // Written without the 10 ms pause before the read-back, unlike the writes of
    // ulInitAllRegister.
    if (reg.bGetUpdate()) ulWriteRegisterValue(reg, false);
  }
  return 0;
}

// Several registers can be fields of the same word. After one of them is written, this hands the
// full word to all of them, so none keeps an outdated value.
void CQVCameraRegisterInterfacePhys::vUpdateAddress(uint32_t address, uint32_t word) {
  for (uint32_t i = 0; i < pCameraRegisterVectorPhys.size(); ++i) {
    CQVCameraRegisterBasic& reg = *pCameraRegisterVectorPhys[i];
    if (reg.ulGetRegisterAddress() == address) reg.vSetValueMapped(word);
  }
}

void CQVCameraRegisterInterfacePhys::vWriteProtokoll(uint32_t address, uint32_t value) {
  if (!mProtocol) return;
  // The report folder, not the working folder: a device library must not write where the
  // caller happens to stand.
  std::error_code ec;
  const std::filesystem::path folder = TReportFile::sReportFolder();
  // The error code form does not throw when the folder cannot be made; that case then shows up
  // when the file is opened.
  std::filesystem::create_directories(folder, ec);
  const std::string path = (folder / "qvcam_prot.txt").string();
  std::FILE* f = nullptr;
  try {
    f = qv::pOpenForAppend(path);  // never through a link, into a file in use, a FIFO or a device
  } catch (const qv::Error&) {
    // A protocol file that cannot be opened costs the line, not the register write that has
    // already succeeded.
    qv::deleteError();
    return;
  }
  // Address 0x10 with value 255 gives "0x10: 0xff  255". The file is opened and closed for each
  // line, so the lines already written do not depend on a later close.
  std::fprintf(f, "0x%x: 0x%x  %u \n", address, value, value);
  std::fclose(f);
}

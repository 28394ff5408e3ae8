// Register interfaces: sets of camera registers read from one register description.
//
// CQVCameraRegisterInterfacePhys holds the physical registers: words at hardware addresses,
// read and written through the utility library's camera layer on a camera handle. All
// physical registers of the process live in one shared list,
// CQVCameraRegisterInterfaceBasic::pCameraRegisterVectorPhys, which owns them.
// CQVCameraRegisterInterfaceLog holds logical registers (integration mode, pulse start and
// duration, plain values) that are computed from and mapped onto the physical ones; it owns
// them together with its copies and reaches the hardware only through its parent.
//
// Description file (ini text): section "global" with "Name", "CameraRevision",
// "HardRevision", "SoftRevision", "Registers" (and "RegisterProperty" for physical sets),
// one section "Register%d" per register. In a map file the set keys are in the interface's
// section and the registers in "<section>_%d". Behaviour file: "Header" / "LastChange" and
// "Physical Register" with one hexadecimal value per physical register name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CQVCameraRegisterBasic.h"
#include "qvcamctr_export.h"

// The shared list of physical registers; it owns the registers it holds.
class QVCAMCTR_API CQVCameraRegisterVector {
 public:
  CQVCameraRegisterVector() = default;
  CQVCameraRegisterVector(const CQVCameraRegisterVector&) = delete;
  CQVCameraRegisterVector& operator=(const CQVCameraRegisterVector&) = delete;
  ~CQVCameraRegisterVector();

  uint32_t size() const { return static_cast<uint32_t>(mRegisters.size()); }
  bool empty() const { return mRegisters.empty(); }
  // Register i, null when out of range.
  CQVCameraRegisterBasic* operator[](uint32_t i) const;
  // Takes the register over; returns it.
  CQVCameraRegisterBasic* pAppend(std::unique_ptr<CQVCameraRegisterBasic> reg);
  // Deletes every register. Lists lent out before (logical registers' snapshots) are
  // treated as empty from then on.
  void clear();
  // The registers as a lent list, for logical registers.
  TCameraRegisterList pointers() const;
  // Changes with every clear().
  uint32_t ulGeneration() const { return mGeneration; }

 private:
  std::vector<std::unique_ptr<CQVCameraRegisterBasic>> mRegisters;
  uint32_t mGeneration = 1;
};

class QVCAMCTR_API CQVCameraRegisterInterfaceBasic {
 public:
  static CQVCameraRegisterVector pCameraRegisterVectorPhys;

  explicit CQVCameraRegisterInterfaceBasic(CQVCameraRegisterInterfaceBasic* parent = nullptr);
  // Copies share the own registers.
  CQVCameraRegisterInterfaceBasic(const CQVCameraRegisterInterfaceBasic& other);
  CQVCameraRegisterInterfaceBasic& operator=(const CQVCameraRegisterInterfaceBasic& other);
  virtual ~CQVCameraRegisterInterfaceBasic();

  virtual uint32_t ulSize();
  // Register i, null when out of range.
  virtual CQVCameraRegisterBasic* pGetRegister(uint32_t i);
  // Reads a physical description file into the shared list.
  virtual uint32_t ulReadRegisterDescription(const char16_t* file);
  // Reads a description from a section of an open ini (map files); physical here.
  virtual uint32_t ulReadRegisterDescription(void* ini, const char16_t* section);
  virtual uint32_t ulWriteRegisterDescription(void* ini, const char16_t* section);
  virtual uint32_t ulReadRegisterBehaviorFile(const char16_t* file);
  virtual uint32_t ulWriteRegisterBehaviorFile(const char16_t* file);
  virtual uint32_t ulSendRegister(const char16_t* name, uint32_t value);
  virtual uint32_t ulSendRegister(uint32_t address, uint32_t value) = 0;
  virtual uint32_t ulReceiveRegister(const char16_t* name, uint32_t* value);
  virtual uint32_t ulReceiveRegister(uint32_t address, uint32_t* value) = 0;
  virtual uint32_t ulInitAllRegister(uint32_t flags);
  virtual uint32_t ulRefresh();
  virtual uint32_t ulUpdatePhysicalRegister();
  virtual void vPhysicalChanged();
  virtual void vUpdateAddress(uint32_t address, uint32_t word) = 0;

  // Writes the register's current value to the camera through this interface (a D value as
  // its single-precision word, a field merged into the word at its address, a bit register
  // over its unnamed bits), optionally waits 10 ms, reads the word back into the register
  // and returns it. Read and write failures are not reported.
  uint32_t ulWriteRegisterValue(CQVCameraRegisterBasic& reg, bool wait);

  const char16_t* GetName() const { return mName.c_str(); }
  const char16_t* GetCameraRevision() const { return mCameraRevision.c_str(); }
  const char16_t* GetHardRevision() const { return mHardRevision.c_str(); }
  const char16_t* GetSoftRevision() const { return mSoftRevision.c_str(); }
  uint32_t ulGetRegisterCount() const { return mCount; }
  bool bGetPhysical() const { return mPhysical; }
  CQVCameraRegisterInterfaceBasic* pGetParent() const { return mParent; }

  uint32_t ulSetLogicalRegisterL(const char16_t*, int32_t) { return 0; }
  uint32_t ulSetLogicalRegisterD(const char16_t*, double) { return 0; }
  uint32_t ulSetLogicalRegisterD(const char16_t*, double*) { return 0; }
  uint32_t ulGetLogicalRegisterL(const char16_t*, int32_t*) { return 0; }

 protected:
  // The set keys from setSection, the registers from the sections that registerSection
  // names; physical registers go to the shared list, logical ones to the own list.
  uint32_t ulReadDescription(void* ini, const std::string& setSection, const std::string& registerPrefix,
                             bool logical);
  CQVCameraRegisterInterfaceBasic* mParent = nullptr;
  std::vector<std::shared_ptr<CQVCameraRegisterBasic>> mRegisters;
  std::u16string mName;
  std::u16string mCameraRevision;
  std::u16string mHardRevision;
  std::u16string mSoftRevision;
  uint32_t mCount = 0;
  bool mPhysical = false;
};

class QVCAMCTR_API CQVCameraRegisterInterfaceLog : public CQVCameraRegisterInterfaceBasic {
 public:
  explicit CQVCameraRegisterInterfaceLog(CQVCameraRegisterInterfaceBasic* parent = nullptr);
  CQVCameraRegisterInterfaceLog(const CQVCameraRegisterInterfaceLog& other) = default;
  CQVCameraRegisterInterfaceLog& operator=(const CQVCameraRegisterInterfaceLog& other) = default;
  ~CQVCameraRegisterInterfaceLog() override;

  using CQVCameraRegisterInterfaceBasic::ulReceiveRegister;
  using CQVCameraRegisterInterfaceBasic::ulSendRegister;
  // A logical description file: the register kind follows its "Name".
  uint32_t ulReadRegisterDescription(const char16_t* file) override;
  uint32_t ulReadRegisterDescription(void* ini, const char16_t* section) override;
  uint32_t ulSendRegister(uint32_t address, uint32_t value) override;
  uint32_t ulReceiveRegister(uint32_t address, uint32_t* value) override;
  // Derives every logical register from the physical ones; the flags are not used.
  uint32_t ulInitAllRegister(uint32_t flags) override;
  void vUpdateAddress(uint32_t, uint32_t) override {}
};

class QVCAMCTR_API CQVCameraRegisterInterfacePhys : public CQVCameraRegisterInterfaceBasic {
 public:
  explicit CQVCameraRegisterInterfacePhys(CQVCameraRegisterInterfaceBasic* parent = nullptr);
  CQVCameraRegisterInterfacePhys(const CQVCameraRegisterInterfacePhys& other) = default;
  CQVCameraRegisterInterfacePhys& operator=(const CQVCameraRegisterInterfacePhys& other) = default;
  ~CQVCameraRegisterInterfacePhys() override;

  using CQVCameraRegisterInterfaceBasic::ulReceiveRegister;
  using CQVCameraRegisterInterfaceBasic::ulSendRegister;
  uint32_t ulSize() override;
  CQVCameraRegisterBasic* pGetRegister(uint32_t i) override;
  uint32_t ulReadRegisterDescription(const char16_t* file) override;
  uint32_t ulReadRegisterDescription(void* ini, const char16_t* section) override;
  // Writes the word to the camera (nothing without a camera handle).
  uint32_t ulSendRegister(uint32_t address, uint32_t value) override;
  // Reads the word from the camera (nothing without a camera handle).
  uint32_t ulReceiveRegister(uint32_t address, uint32_t* value) override;
  // flags 0 reads every physical register; 1 gives every read-write register its default
  // and writes it; any other value writes the current values.
  uint32_t ulInitAllRegister(uint32_t flags) override;
  uint32_t ulRefresh() override;
  // Writes the registers flagged for update.
  uint32_t ulUpdatePhysicalRegister() override;
  // Every register at that address takes the word.
  void vUpdateAddress(uint32_t address, uint32_t word) override;

  // The camera instance (a QVDATAHANDLE* of the camera layer).
  void vSetCameraHandle(void* handle) { mCamera = handle; }
  void* pGetCameraHandle() const { return mCamera; }
  const char16_t* GetRegisterProperty() const { return mRegisterProperty.c_str(); }
  // While on, every successful write appends a line to "qvcam_prot.txt" in the report
  // folder.
  void vSetProtokoll(bool on) { mProtocol = on; }
  void vWriteProtokoll(uint32_t address, uint32_t value);

 private:
  void* mCamera = nullptr;
  std::u16string mRegisterProperty;
  bool mProtocol = false;
};

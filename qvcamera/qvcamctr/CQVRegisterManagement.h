// Camera registers by name for one opened register map of one camera instance.
//
//   CQVRegisterManagement regs(&cameraData);          // the camera layer's instance
//   regs.ulInit(u"/path/camera.rdf", 0);               // ".ini", ".rfl" or ".rdf"
//   regs.ulWriteRegister(u"GAIN", 12);
//   uint32_t v; regs.ulReadRegister(u"GAIN", &v);
//   regs.ulWriteRegisterMapFile(u"/path/saved.rdf");   // loads again with ulInit
//
// Physical registers are read and written through qvutils::ulCamera_ReadPhysicalRegister /
// ulCamera_WritePhysicalRegister (qvutils_camera.h) on the handle given here; a null handle
// reads and writes nothing. Results: 0, or the handle of an error registered with the
// utility library (0x3100000 missing or unreadable description, 0x5100000 bad content or
// unknown register, 0x9000000 initialising the registers failed, 0x7500000 null pointer).
//
// Copies share the loaded interfaces; the last holder deletes them. The physical registers
// are one set per process: a second object's ulInit replaces them for all. Not thread-safe:
// the caller serialises all calls.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CQVCameraRegisterInterface.h"
#include "qvcamctr_export.h"

class QVCAMCTR_API CQVRegisterManagement {
 public:
  // camera: the camera layer's instance (QVDATAHANDLE*), passed on unchanged.
  explicit CQVRegisterManagement(void* camera);
  CQVRegisterManagement(const CQVRegisterManagement& other);
  CQVRegisterManagement& operator=(const CQVRegisterManagement& other);
  ~CQVRegisterManagement();

  // Replaces what is loaded by the description in the file, chosen by its extension
  // (exactly ".ini", ".rfl" or ".rdf"; any other loads nothing and returns 0), and
  // initialises the registers: flags 0 reads every physical register from the camera,
  // 1 writes every read-write register's default, others write the current values.
  uint32_t ulInit(const char16_t* fileName, uint32_t flags);
  // Sets a register by name (clamped to its limits) and writes it to the camera.
  uint32_t ulWriteRegister(const char16_t* name, uint32_t value);
  // Reads a register by name from the camera; a logical register is derived from its
  // physical registers.
  uint32_t ulReadRegister(const char16_t* name, uint32_t* value);
  // Saves every loaded interface as one map file (".rdf").
  uint32_t ulWriteRegisterMapFile(const char16_t* fileName);

  // The loaded interfaces: element 0 physical, the others logical.
  uint32_t ulInterfaceCount() const { return static_cast<uint32_t>(mInterfaces.size()); }
  CQVCameraRegisterInterfaceBasic* pGetInterface(uint32_t i) const;
  void* pGetCameraHandle() const { return mCamera; }

 private:
  void vRelease();
  CQVCameraRegisterBasic* pFind(const char16_t* name, CQVCameraRegisterInterfaceBasic** holder) const;
  uint32_t ulLoadList(const std::u16string& file, uint32_t flags);
  uint32_t ulLoadDescription(const std::u16string& file, uint32_t flags);
  uint32_t ulLoadMap(const std::u16string& file, uint32_t flags);
  std::unique_ptr<CQVCameraRegisterInterfacePhys> pNewPhysical();

  std::vector<std::shared_ptr<CQVCameraRegisterInterfaceBasic>> mInterfaces;
  void* mCamera = nullptr;
};

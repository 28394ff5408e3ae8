// Fuzz entry of the frame-camera driver's ini files: the first input byte picks the file
// (by its value modulo 3), the rest is its text.
//   0: the camera ini. Its section "Camera" is read by the DX4 camera, the grabber and the
//      connector as the driver opens a camera (the step-control file it names is read
//      beside it), the camera's hardware is initialised (the register definition it names
//      is read), and the three write their keys into a new ini.
//   1: the register definition ("RegisterDefinition") that a fixed camera ini names, read
//      when the DX4 camera's hardware is initialised (with a few "DirectRegister" values);
//      the camera then sets gain, times and binning through the registers read. The tree is also read into a container of
//      its own: every hardware and logical register is read and written by index, each
//      register's address data are read by their kind's own reader, and the tree is
//      written out and read again.
//   2: the step-control file that a fixed camera ini names.
// No serial channel: register writes reach the mirror only. Counts, names, sizes and
// positions come from the text: anything but a clean result or an error is a finding.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "CBasisConnector.h"
#include "CBasisGrabber.h"
#include "CDX4Camera.h"
#include "CHWRegProperty.h"
#include "CRegisterAddressData.h"
#include "FuzzFolder.h"
#include "HWRegSupport.h"
#include "TPropertyTable.h"
#include "qvutils_camera.h"
#include "qvutils_data.h"
#include "qvutils_ini.h"

namespace {

namespace fs = std::filesystem;

const char* const kStep = "[TStepControl]\r\nMode=2\r\nFactor=2\r\nMinimum=0.01\r\nMaximum=1\r\n";
const char* const kTree =
    "[RegisterDefinition]\r\nvpHWRegisterSize=2\r\nvpLogHWRegisterSize=1\r\n"
    "[RegisterDefinition\\HWRegister0]\r\ncpClassName=CRegisterAddressDataKappaDX4\r\n"
    "cpPropertyName=DX4_REGISTER\r\ncpRegisterName=R0\r\nulMemPosition=0\r\n"
    "[RegisterDefinition\\HWRegister0\\RegisterData]\r\nulLength=4\r\nulAddress=0\r\n"
    "[RegisterDefinition\\HWRegister1]\r\ncpClassName=CRegisterAddressDataKappaDX4\r\n"
    "cpPropertyName=DX4_REGISTER\r\ncpRegisterName=R1\r\nulMemPosition=4\r\n"
    "[RegisterDefinition\\HWRegister1\\RegisterData]\r\nulLength=4\r\nulAddress=1\r\n"
    "[RegisterDefinition\\LogHWRegister0]\r\nulRegBits=12\r\nbBitField=0\r\nRegListSize=1\r\n"
    "[RegisterDefinition\\LogHWRegister0\\RegList0]\r\nRegList=1\r\nShift=4\r\nMask=65520\r\n";
// The camera inis of the files 1 and 2 name them beside themselves.
const char* const kCameraOfTree =
    "[Camera]\r\nINTTIME_STEPCONTROL_FILE=step.ini\r\nIniRegisterDefinition=tree_in.ini\r\n"
    "DirectRegister0=1\r\nDirectRegister1=0\r\nDirectRegister2=7\r\nDirectRegister1F=77\r\n";
const char* const kCameraOfStep = "[Camera]\r\nINTTIME_STEPCONTROL_FILE=step_in.ini\r\nINTTIME_CURRENT=0.1\r\n";

void put(const std::string& name, const std::string& text) {
  fuzzsupport::write(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A camera instance as the driver makes and opens it: the DX4 camera, and with whole the
// grabber and connector bases (without, their properties only, as the camera needs them).
struct TInstance {
  QVDATAHANDLE h = nullptr;
  std::unique_ptr<framecam::CDX4Camera> camera;
  std::unique_ptr<framecam::CBasisGrabber> grabber;
  std::unique_ptr<framecam::CBasisConnector> connector;

  explicit TInstance(bool whole) {
    if (ulData_CreateHandle(&h)) __builtin_trap();
    camera = std::make_unique<framecam::CDX4Camera>(&h);
    if (camera->ulSupplementProperties()) __builtin_trap();
    if (whole) {
      grabber = std::make_unique<framecam::CBasisGrabber>(&h);
      connector = std::make_unique<framecam::CBasisConnector>(&h);
      if (grabber->ulSupplementProperties() || connector->ulSupplementProperties() || grabber->ulSetDefaults() ||
          connector->ulSetDefaults() || grabber->ulOpen() || connector->ulOpen())
        __builtin_trap();
    } else if (ulData_SupplementProperties(&h, framecam::grabberPropertyTable().pData())) {
      __builtin_trap();
    }
    if (camera->ulSetDefaults() || camera->ulOpen()) __builtin_trap();
  }
  ~TInstance() {
    connector.reset();
    grabber.reset();
    camera.reset();
    ulData_DeleteHandle(&h);
    vError_Delete();
  }
};

QVINIHANDLE open(TInstance& in, const std::string& name) {
  QVINIHANDLE ini = nullptr;
  if (qvutils::ulCamera_OpenIniFileFromName(&in.h, &ini, (fuzzsupport::folder() / name).c_str(), nullptr)) {
    vError_Delete();
    return nullptr;
  }
  return ini;
}

void cameraIni() {
  TInstance in(true);
  QVINIHANDLE ini = open(in, "camera_in.ini");
  if (!ini) return;
  // Each object reads its keys even when one before it failed (the driver stops there).
  const bool camera = !in.camera->ulReadIniFile(ini, "Camera");
  vError_Delete();
  const bool grabber = !in.grabber->ulReadIniFile(ini, "Camera");
  vError_Delete();
  const bool read = !in.connector->ulReadIniFile(ini, "Camera") && camera && grabber;
  vError_Delete();
  in.camera->ulInitHardware(ini, "Camera");
  vError_Delete();
  if (read) {
    QVINIHANDLE out = nullptr;
    if (ulIniFile_CreateHandle(2, 0, &out) == 0) {
      if (!in.camera->ulWriteIniFile(out, "Camera") && !in.grabber->ulWriteIniFile(out, "Camera"))
        in.connector->ulWriteIniFile(out, "Camera");
      ulIniFile_DeleteHandle(&out);
    }
  }
  ulIniFile_DeleteHandle(&ini);
}

void treeOfItsOwn(TInstance& in, QVINIHANDLE tree) {
  framecam::CHWRegProperty regs(in.camera.get());
  if (regs.ulReadIni(tree, "RegisterDefinition")) return;
  uint32_t hw = 0, log = 0;
  regs.ulGetHWRegisterCount(&hw);
  regs.ulGetLogHWRegisterCount(&log);
  for (uint32_t i = 0; i < hw; ++i) {
    uint8_t bytes[kPropertyValueSize] = {};
    if (!regs.ulReadHWRegisterValue(bytes, i, false)) regs.ulWriteHWRegisterValue(bytes, i, false);
    // The address data by their kind's reader (the tree itself keeps the basic keys).
    const framecam::CHWRegister* reg = regs.pGetHWRegister(i);
    const std::string section =
        framecam::hwreg::sSubsectionHex("RegisterDefinition", "HWRegister", i) + "\\RegisterData";
    framecam::CRegisterAddressDataBasic::pCreate(reg->cpGetClassName())->ulReadIni(tree, section.c_str());
    vError_Delete();
  }
  for (uint32_t j = 0; j < log; ++j) {
    uint32_t value = 0;
    if (!regs.ulReadLogHWRegisterValue(&value, j, false)) regs.ulWriteLogHWRegisterValue(&value, j, false);
    vError_Delete();
  }
  QVINIHANDLE out = nullptr;
  if (ulIniFile_CreateHandle(2, 0, &out)) return;
  // What was read is written whole and reads again to the same lists.
  if (regs.ulWriteIni(out, "RegisterDefinition")) __builtin_trap();
  framecam::CHWRegProperty again(in.camera.get());
  uint32_t hw2 = 0, log2 = 0;
  if (again.ulReadIni(out, "RegisterDefinition") || again.ulGetHWRegisterCount(&hw2) ||
      again.ulGetLogHWRegisterCount(&log2) || hw2 != hw || log2 != log)
    __builtin_trap();
  ulIniFile_DeleteHandle(&out);
}

// Opens the fixed camera ini of file 1 or 2 and hands it to read.
template <class F>
void withFixedCamera(TInstance& in, const char* name, F&& read) {
  QVINIHANDLE ini = open(in, name);
  if (!ini) __builtin_trap();  // the harness's own file
  read(ini);
  vError_Delete();
  ulIniFile_DeleteHandle(&ini);
}

void registerDefinition() {
  TInstance in(false);
  withFixedCamera(in, "camera_tree.ini", [&](QVINIHANDLE ini) {
    if (in.camera->ulInitHardware(ini, "Camera")) return;
    in.camera->ulSetGain(200);
    in.camera->ulSetIntegrationTime(0.05);
    in.camera->ulSetBinning(2, 2);
    in.camera->ulSetIntegrationMode(2);
  });
  QVINIHANDLE tree = open(in, "tree_in.ini");
  if (!tree) return;
  treeOfItsOwn(in, tree);
  ulIniFile_DeleteHandle(&tree);
}

void stepControl() {
  TInstance in(false);
  withFixedCamera(in, "camera_step.ini", [&](QVINIHANDLE ini) {
    if (in.camera->ulReadIniFile(ini, "Camera")) return;
    for (double t : {0.001, 0.1, 0.5, 3.0}) in.camera->ulSetIntegrationTime(t);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  put("step.ini", kStep);
  put("tree.ini", kTree);
  put("camera_tree.ini", kCameraOfTree);
  put("camera_step.ini", kCameraOfStep);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Each file is removed after its input: what the next one reads is the same every time.
  static const char* const kNames[] = {"camera_in.ini", "tree_in.ini", "step_in.ini"};
  const int kind = data[0] % 3;
  fuzzsupport::write(kNames[kind], data + 1, size - 1);
  switch (kind) {
    case 0: cameraIni(); break;
    case 1: registerDefinition(); break;
    default: stepControl(); break;
  }
  std::error_code ec;
  fs::remove(fuzzsupport::folder() / kNames[kind], ec);
  return 0;
}

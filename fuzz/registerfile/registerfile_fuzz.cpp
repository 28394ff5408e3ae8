// Fuzz entry of the camera-register library's files: the first input byte picks the kind
// (register description ".ini", register file list ".rfl", register map ".rdf"), the rest
// is the file; a list names "phys.ini" and "log0.ini" beside it, which hold seeds of their
// own. The registers are loaded without a camera, every one is read by name and written
// back, and the map is saved and loaded again. Results must be error handles, never a
// crash or registers built for counts the file cannot hold.
#include <cstdint>
#include <string>
#include <vector>

#include "CQVRegisterManagement.h"
#include "FuzzFolder.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {
const char* const kPhysical =
    "[global]\nName=phys\nRegisters=2\n[Register0]\nName=GAIN\nAddress=4\nType=UL\nAccess=READ_WRITE\n"
    "Default=3\nMax=255\nMin=0\nBits=A;B;\n[Register1]\nName=EXPO\nAddress=8\nType=D\nAccess=READ_WRITE\n"
    "Default=1.5\nMax=100\nMin=0.01\nPrecision=2\n";
const char* const kLogical =
    "[global]\nName=log\nRegisters=1\n[Register0]\nName=Integration_Mode\nAddress=8\nType=UL\nMap=3\n";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::write("phys.ini", reinterpret_cast<const uint8_t*>(kPhysical), std::char_traits<char>::length(kPhysical));
  fuzzsupport::write("log0.ini", reinterpret_cast<const uint8_t*>(kLogical), std::char_traits<char>::length(kLogical));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"in.ini", "in.rfl", "in.rdf"};
  const std::string file = fuzzsupport::write(kNames[data[0] % 3], data + 1, size - 1);
  {
    CQVRegisterManagement regs(nullptr);
    if (regs.ulInit(qvutils::toUtf16(file).c_str(), data[0] / 3 % 3) == 0) {
      for (uint32_t k = 0; k < regs.ulInterfaceCount(); ++k) {
        CQVCameraRegisterInterfaceBasic* set = regs.pGetInterface(k);
        for (uint32_t i = 0; set && i < set->ulSize() && i < 256; ++i) {
          CQVCameraRegisterBasic* reg = set->pGetRegister(i);
          if (!reg) continue;
          uint32_t value = 0;
          regs.ulReadRegister(reg->GetRegisterName(), &value);
          regs.ulWriteRegister(reg->GetRegisterName(), value + 1);
        }
      }
      const std::u16string map = qvutils::toUtf16((fuzzsupport::folder() / "saved.rdf").string());
      if (regs.ulWriteRegisterMapFile(map.c_str()) == 0) {
        CQVRegisterManagement again(nullptr);
        again.ulInit(map.c_str(), 2);
      }
    }
  }
  vError_Delete();
  return 0;
}

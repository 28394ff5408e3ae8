// Fuzz entry of the camera-register library's behaviour files: the input is the file, read
// by path into the physical registers of a fixed description (fields that share a word,
// a float, a signed value, a read-only and a left-out register), without a camera. Every
// register is then read by name, the behaviour file written back and read again. Results
// must be error handles, never a crash or values outside the registers' words.
#include <cstdint>
#include <string>

#include "CQVRegisterManagement.h"
#include "FuzzFolder.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {
const char* const kPhysical =
    "[global]\nName=phys\nRegisters=6\n"
    "[Register0]\nName=LOW\nAddress=16\nType=UL\nAccess=READ_WRITE\nDefault=18\nMax=255\nMin=0\nMap=0x00FF\n"
    "[Register1]\nName=HIGH\nAddress=16\nType=UL\nAccess=READ_WRITE\nDefault=52\nMax=255\nMin=0\nMap=0xFF00\n"
    "[Register2]\nName=STATUS\nAddress=32\nType=UL\nAccess=READ\nDefault=1\n"
    "[Register3]\nName=EXPO\nAddress=48\nType=D\nAccess=READ_WRITE\nDefault=1.5\nMax=100\nMin=0.01\nPrecision=2\n"
    "[Register4]\nName=OFFSET\nAddress=64\nType=L\nAccess=READ_WRITE\nDefault=-3\nMax=100\nMin=-100\n"
    "[Register5]\nName=TEMP\nAddress=80\nType=UL\nAccess=READ_WRITE\nDefault=7\nConfig=0\n";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::write("phys.ini", reinterpret_cast<const uint8_t*>(kPhysical), std::char_traits<char>::length(kPhysical));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string file = qvutils::toUtf16(fuzzsupport::write("behaviour.ini", data, size));
  const std::u16string description = qvutils::toUtf16((fuzzsupport::folder() / "phys.ini").string());
  {
    CQVRegisterManagement regs(nullptr);
    if (regs.ulInit(description.c_str(), 1) == 0 && regs.ulInterfaceCount() > 0) {
      CQVCameraRegisterInterfaceBasic* phys = regs.pGetInterface(0);
      if (phys && phys->ulReadRegisterBehaviorFile(file.c_str()) == 0) {
        for (uint32_t i = 0; i < phys->ulSize(); ++i) {
          CQVCameraRegisterBasic* reg = phys->pGetRegister(i);
          uint32_t value = 0;
          if (reg) regs.ulReadRegister(reg->GetRegisterName(), &value);
        }
        const std::u16string saved = qvutils::toUtf16((fuzzsupport::folder() / "saved.ini").string());
        if (phys->ulWriteRegisterBehaviorFile(saved.c_str()) == 0 && phys->ulReadRegisterBehaviorFile(saved.c_str()) != 0)
          __builtin_trap();
      }
    }
  }
  vError_Delete();
  return 0;
}

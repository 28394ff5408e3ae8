/*
 * Passes camera-control line settings on to a Sapera grabber and remembers the byte last
 * requested, so reading the lines back does not ask the grabber.
 */
#include "KappaSerialControlInterfaceSapera.h"

#include "CSaperaGrabber.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace framecam {

namespace {
constexpr const char* kKappaSerialControlInterfaceSaperaSource = "KappaSerialControlInterfaceSapera.cpp";
}

KappaSerialControlInterfaceSapera::KappaSerialControlInterfaceSapera(CSaperaGrabber* grabber, int32_t lineMode,
                                                                     int32_t reserved)
    : mLineMode(lineMode), mReserved(reserved), mGrabber(grabber) {}

uint32_t KappaSerialControlInterfaceSapera::ulSetControlLines(uint8_t lines) {
  // Stored unshifted and before the pointer check, so a read-back returns the caller's byte even
  // when the set fails.
  mLines.store(lines);
  // In mode 2, 0x0D becomes 0xD0; the cast drops the former upper four bits.
  const uint8_t used = mLineMode == 2 ? uint8_t(lines << 4) : lines;
  if (!mGrabber) return ulError_Register2(0x9000000, kKappaSerialControlInterfaceSaperaSource, __LINE__, u"invalid grabber pointer");
  if (mGrabber->ulSetCameraControl(used)) return ulError_Trace1(kKappaSerialControlInterfaceSaperaSource, __LINE__, "ulSetControlLines");
  return 0;
}

uint32_t KappaSerialControlInterfaceSapera::ulGetControlLines(uint8_t* lines) {
  if (lines) *lines = mLines.load();
  return 0;
}

}  // namespace framecam

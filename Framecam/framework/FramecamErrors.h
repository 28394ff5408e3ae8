// The error codes the camera driver registers (ulError_Register2), one name for each
// code in every part of the driver.
#pragma once

#include <cstdint>

namespace framecam {

inline constexpr uint32_t kNotHere = 0x700000;       // the call is not available on this object
inline constexpr uint32_t kNotDeclared = 0x900000;   // no property of that name and type
inline constexpr uint32_t kNoSection = 0xA00000;     // the ini file has no such section
inline constexpr uint32_t kWrongState = 0x5000000;   // not in a state that allows the call
inline constexpr uint32_t kBadParam = 0x5100000;     // an argument or setting outside its range
inline constexpr uint32_t kFailed = 0x7000000;       // the camera link failed, or an image or value does not fit
inline constexpr uint32_t kRange = 0x7400000;        // an index or area outside the range
inline constexpr uint32_t kNullPointer = 0x7500000;  // a pointer that must be given is null
inline constexpr uint32_t kNoCamera = 0x7800000;     // no camera or grabber object
inline constexpr uint32_t kCapturing = 0x8000000;    // refused while a capture runs
inline constexpr uint32_t kNoThread = 0x8100000;     // a worker thread could not be started
inline constexpr uint32_t kDeviceFailed = 0x9000000; // the device failed or did not answer in time

}  // namespace framecam

// Controls of the simulated frame-grabber board for tests and for the simulated camera
// head. Process-wide, like the board; vReset returns them to their start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "SapClassBasic.h"

namespace sapsim {

// Camera control lines as bits: bit 0 CC1, bit 1 CC2, bit 2 CC3, bit 3 CC4.
using TControlLineHook = void (*)(void* context, uint32_t lines);

SAPERA_API void vReset();
// While paused no frame is delivered; a transfer waits.
SAPERA_API void vPause(bool paused);
// The next frames get these counter stamps instead of the board's clock (to test a wrap).
SAPERA_API void vQueueCounterStamps(const int32_t* stamps, size_t count);
// The next frame's buffer reports the overflow state instead of full.
SAPERA_API void vForceOverflow();
// Every change of the control lines, in order, with the new lines.
SAPERA_API std::vector<uint32_t> controlLineLog();
SAPERA_API uint32_t ulControlLines();
// The bytes of the control-line parameter as last set (empty before).
SAPERA_API std::vector<uint8_t> lastControlParameter();
// Called (in the thread that set them) after every change of the control lines; null
// removes it. Calls and removal are serialised, so after removal no call is running. A
// hook must not call these controls.
SAPERA_API void vSetControlLineHook(TControlLineHook hook, void* context);
// Frames delivered since the last reset, and frames of a periodic acquisition that found
// every buffer full (their numbers are skipped).
SAPERA_API uint64_t ulFramesDelivered();
SAPERA_API uint64_t ulFramesLost();

}  // namespace sapsim

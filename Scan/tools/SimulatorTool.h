// The camera-picture simulator as a program: a picture from a configuration file and
// two goniometer angles, written as a 16-bit plane file (".pus") or a 16-bit PNG.
#pragma once

#include <ostream>
#include <string>

#include "TPlane.h"

namespace scansim {

// Runs the program with its arguments (without the program name); messages go to err.
// Exit codes: 0 written, 1 failed (message names the error), 2 wrong arguments.
int iRunSimulator(int argc, const char* const* argv, std::ostream& err);

// Writes a 16-bit grey PNG of the plane (lines top to bottom).
void vWritePng16(const Rastr::TPlane<unsigned short>& plane, const std::string& path);

}  // namespace scansim

// The camera driver and the Camera Link serial hub by hand, as a service engineer tries a
// measuring head: raysmith-camera. Everything goes through the libraries' exports
// (libFramecam.so's ulCamera_ family, libclserialhub.so's Camera Link functions).
#pragma once

#include <ostream>

namespace framecamtool {

// Runs the program with its arguments (without the program name): what it found goes to
// out, messages to err. Exit codes: 0 done, 1 failed (the message names the error with
// the driver's details), 2 wrong arguments.
int iRunCamera(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace framecamtool

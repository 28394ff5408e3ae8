// The hardware-interface library by hand, as a service engineer tries a measuring head's
// ports and boards: raysmith-ports. Every device is reached through libqvinterface.so's
// exports (qvinterface.h): COM ports, the TCP socket device, the PLX boards and the digital
// IO boards.
#pragma once

#include <ostream>

namespace portstool {

// Runs the program with its arguments (without the program name): what it did goes to out,
// messages to err. Exit codes: 0 done, 1 failed (the message names the step and the
// library's error with its details), 2 wrong arguments.
int iRunPorts(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace portstool

// Opening a log to append to: a report file, the information log, a device's protocol.
// A log's name is fixed and known, so between a look at the name and the open another
// program may put a FIFO there (opening it for writing waits for a reader), a link, or a
// file the program holds. The file is therefore opened without waiting and never through
// a link, and what was opened is checked, not what the name led to before.
#pragma once

#include <cstdio>
#include <string>

namespace qv {

// Opens path to append to, made (for the user only) when it is missing; a binary stdio
// stream, closed with std::fclose. A FIFO, socket or device at path is looked at, never
// opened. Raises 0x3500000 naming path when it is a symbolic link, no regular file (naming
// its kind) or a file in use (naming what it is), and 0x3200000 with the reason when it
// cannot be opened.
std::FILE* pOpenForAppend(const std::string& path);

}  // namespace qv

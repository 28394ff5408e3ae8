// The word for what a name leads to when it is no regular file, in the screen's language.
#pragma once

namespace qv {

// "folder", "FIFO", "socket" or "device" (German on a German screen), for a st_mode.
const char* sFileKindWord(unsigned mode);

}  // namespace qv

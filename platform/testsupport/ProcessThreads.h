// How many threads this process has, for tests that check a piece of work leaves none behind.
#pragma once

#include <cstddef>

namespace qvtest {

// Threads of this process now. A thread started and joined on the first call lets a
// sanitizer start its own helper thread before anything is counted.
size_t threadCount();

// Threads of the process once those that were joined are gone: a joined thread can stay
// listed for a moment after its join returned (longer on a loaded machine). Waits until no
// more than `expected` are left, or ten seconds, and says how many there are then.
size_t threadsSettledTo(size_t expected);

}  // namespace qvtest

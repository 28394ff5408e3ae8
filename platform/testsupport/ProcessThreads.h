// How many threads this process has, for tests that check a piece of work leaves none behind.
#pragma once

#include <cstddef>

namespace qvtest {

// Threads of this process now, as the system lists them. A thread started and joined on the
// first call lets a sanitizer start its own helper thread before anything is counted.
size_t threadCount();

// Threads of this process, leaving out those on their way out: a joined thread can stay
// listed for a moment after its join returned (longer on a loaded machine), so a count taken
// right after earlier work would hold a thread of that work. The count before a piece of
// work, to compare the counts after it with.
size_t threadsSettled();

// Threads of the process once those of the work are gone (as threadsSettled counts): waits
// until no more than `expected` are left, or ten seconds, and says how many there are then.
size_t threadsSettledTo(size_t expected);

}  // namespace qvtest

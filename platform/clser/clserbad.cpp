// A library whose name looks like a Camera Link serial library but that exports neither
// of the functions the hub classifies by.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t clSomethingElse() { return 0; }

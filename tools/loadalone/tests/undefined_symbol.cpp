// A library that leaves a symbol to whoever loads it: what the build refuses for every
// library of the system, linked here on purpose so the check is seen to catch it.
extern "C" int loadalone_defined_nowhere();

extern "C" int loadalone_entry() { return loadalone_defined_nowhere(); }

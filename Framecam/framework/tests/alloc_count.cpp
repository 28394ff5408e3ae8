// The global allocation functions of the framework tests, counting what the thread that arms
// them allocates. In a file of their own, so the compiler sees no mismatch between the
// replaced functions and their callers.
#include <cstdlib>
#include <new>

thread_local bool tCountAllocations = false;
int gAllocations = 0;

void* operator new(std::size_t size) {
  if (tCountAllocations) ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

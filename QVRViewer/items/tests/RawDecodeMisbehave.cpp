// A RAW decoder program that misbehaves on purpose, for the tests of the child process that
// decodes RAW pictures: the byte after the item's 4-byte signature says how.
//   g  answers a good 2 x 1 picture (red, blue)       c  crashes
//   h  sleeps for ever                                s  spins for ever
//   m  allocates memory until it gets none            l  claims a picture of 60000 x 60000
//   t  answers fewer pixels than it claims            f  answers without end
//   x  exits with 3                                   n  says the bytes are no RAW picture
//   e  closes its answer and sleeps for ever          a  reports a memory error as a sanitizer
//                                                        does by default (exit 1, no answer)
// The memory eater ends as the decoder does when it gets no more memory (exit 4).
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// Built with AddressSanitizer (the sanitizer test builds), the program's exit code is its
// answer's: what the libraries keep until the end is no leak to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

void vWrite(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(1, b + done, n - done);
    if (w <= 0) std::_Exit(2);
    done += size_t(w);
  }
}

void vHeader(uint32_t w, uint32_t h) {
  uint8_t head[16] = {'Q', 'V', 'R', 'A', 'W', 'P', 'X', '1'};
  for (int i = 0; i < 4; ++i) {
    head[8 + i] = uint8_t(w >> (8 * i));
    head[12 + i] = uint8_t(h >> (8 * i));
  }
  vWrite(head, sizeof head);
}

}  // namespace

int main() {
  std::string item;
  char buffer[4096];
  for (ssize_t got; (got = ::read(0, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 2;
    item.append(buffer, size_t(got));
  }
  const char mode = item.size() > 4 ? item[4] : '?';
  switch (mode) {
    case 'g': {
      vHeader(2, 1);
      const uint8_t pixels[] = {0, 0, 255, 255, 255, 0, 0, 255};  // B, G, R, A: red, blue
      vWrite(pixels, sizeof pixels);
      return 0;
    }
    case 'c': std::abort();
    case 'h':
      for (;;) ::pause();
    case 's': {
      volatile uint64_t spin = 0;
      for (;;) spin = spin + 1;
    }
    case 'm':
      try {
        std::vector<char*> kept;
        for (int i = 0; i < 8192; ++i) {  // at most 64 GB: the limit stops it long before
          char* block = new char[8 << 20];
          std::memset(block, 1, 8 << 20);
          kept.push_back(block);
        }
        return 0;
      } catch (const std::bad_alloc&) {
        return 4;
      }
    case 'a': {
      const char report[] = "==4711==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000000011\n"
                            "READ of size 1 at 0x602000000011 thread T0\n";
      if (::write(2, report, sizeof report - 1) < 0) return 2;
      return 1;
    }
    case 'l': vHeader(60000, 60000); return 0;
    case 't': {
      vHeader(2, 2);
      const uint8_t pixels[12] = {};
      vWrite(pixels, sizeof pixels);
      return 0;
    }
    case 'f': {
      vHeader(2, 1);
      const std::vector<uint8_t> more(1 << 16, 7);
      for (;;) vWrite(more.data(), more.size());
    }
    case 'x': return 3;
    case 'n':
      vWrite("QVRAWNO1", 8);
      return 1;
    case 'e':
      ::close(1);
      for (;;) ::pause();
    default:
      vWrite("QVRAWNO1", 8);
      return 1;
  }
}

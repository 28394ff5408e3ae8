// raysmith-rawdecode: decodes one camera RAW picture for the image items, in a process of
// its own (RawPictures.h). The item comes on standard input; the answer goes to standard
// output: "QVRAWPX1", width and height (32-bit little-endian), then the pixels, 32 bits each
// (B, G, R, A bytes), top row first. Bytes that are no RAW picture it can decode: the answer
// "QVRAWNO1" and exit 1; out of the memory it may use: exit 4; 2: the item could not be read
// or the answer not written. The program that starts it sets the limits of memory and time
// and checks the answer; anything it writes to its error output goes into the reason.
#include <FreeImage.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>

// Built with AddressSanitizer (the sanitizer test builds): a memory error aborts the program,
// so that it ends as the crash it is and never with an exit code of its own answers; an
// allocation beyond what it may use fails as it would under the memory limit; what the
// libraries keep until the end is no leak to report.
extern "C" const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"; }

namespace {

void vQuiet(FREE_IMAGE_FORMAT, const char*) {}

bool bWriteAll(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t done = 0; done < n;) {
    const ssize_t w = ::write(1, p + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += size_t(w);
  }
  return true;
}

void vPut32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Says that the bytes are no RAW picture this program can decode.
int iRefuse() { return bWriteAll("QVRAWNO1", 8) ? 1 : 2; }

int decode() {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(0, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 2;
    if (got == 0) break;
    bytes.append(buffer, size_t(got));
  }
  if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return iRefuse();
  FreeImage_SetOutputMessage(vQuiet);
  FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
  if (!memory) return 2;
  // Developed for the screen: 8 bits a colour with the display's gamma.
  FIBITMAP* decoded = FreeImage_LoadFromMemory(FIF_RAW, memory, RAW_DISPLAY);
  FreeImage_CloseMemory(memory);
  if (!decoded) return iRefuse();
  FIBITMAP* pixels = FreeImage_ConvertTo32Bits(decoded);
  FreeImage_Unload(decoded);
  if (!pixels) return iRefuse();
  const uint32_t w = FreeImage_GetWidth(pixels), h = FreeImage_GetHeight(pixels);
  uint8_t header[16] = {'Q', 'V', 'R', 'A', 'W', 'P', 'X', '1'};
  vPut32(header + 8, w);
  vPut32(header + 12, h);
  bool ok = bWriteAll(header, sizeof header);
  // FreeImage keeps the bottom row first.
  for (uint32_t y = 0; ok && y < h; ++y) ok = bWriteAll(FreeImage_GetScanLine(pixels, int(h - 1 - y)), size_t(w) * 4);
  FreeImage_Unload(pixels);
  return ok ? 0 : 2;
}

}  // namespace

int main() {
  try {
    return decode();
  } catch (const std::bad_alloc&) {
    return 4;
  }
}

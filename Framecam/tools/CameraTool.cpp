/*
 * Runs one command of a camera tool: it lists the serial ports, or opens a camera from an ini
 * section and works on its parameters, images or registers. iRunCamera picks the command, builds a
 * TCamera that lives until the command returns, and hands it to the function that does the work.
 * Library calls mostly go through check, so that a failure leaves by exception while the TCamera
 * destructor still closes the camera. A wrong call gives a message on err and the result 2. grab
 * and capture learn of new images through a TReceiver that the library calls back.
 */
#include "CameraTool.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Framecam.h"
#include "TPlane.h"
#include "clserialhub.h"
#include "qvutils_data.h"
#include "qvutils_error.h"
#include "qvutils_image.h"
#include "qvutils_ini.h"
#include "qvutils_tool.h"

namespace framecamtool {

namespace {

constexpr const char* cpUsage =
    "usage: raysmith-camera ports\n"
    "       raysmith-camera CAMERA.ini SECTION params\n"
    "       raysmith-camera CAMERA.ini SECTION get NAME\n"
    "       raysmith-camera CAMERA.ini SECTION set NAME VALUE...\n"
    "       raysmith-camera CAMERA.ini SECTION grab OUTPUT.pus\n"
    "       raysmith-camera CAMERA.ini SECTION capture COUNT\n"
    "       raysmith-camera CAMERA.ini SECTION register DESCRIPTION NAME [VALUE]\n"
    "  ports: the Camera Link serial ports of every vendor library the hub finds.\n"
    "  The others open the camera of the ini section (libFramecam.so) and: list its\n"
    "  parameters, read or write one, grab one image into a 16-bit image plane, capture\n"
    "  COUNT images, or read (write, then read back) a register by name through a\n"
    "  register description (.ini, .rfl or .rdf; libqvcamctr.so).\n";

using TFailed = qvutils::TToolFailure;
// The code after a check relies on not being reached when the call failed, and uses the call's
// results without testing them again.
constexpr auto check = qvutils::vCheckCall;

// A number of the argument list, or a wrong call.
bool parseNumber(const char* text, double& value) {
  // The whole text has to be a number: an empty text leaves end at its start, and "12x" leaves it
  // at the x. strtod also takes hexadecimal, so "0x10" is 16.
  char* end = nullptr;
  value = std::strtod(text, &end);
  return end != text && *end == '\0';
}

size_t elementSize(int32_t type) {
  switch (type) {
    case kPropertyU8: case kPropertyI8: return 1;
    case kPropertyU16: case kPropertyI16: return 2;
    case kPropertyU32: case kPropertyI32: case kPropertyF32: return 4;
    case kPropertyF64: return 8;
    // Texts, pointers and unknown types have no element size. The 0 also tells set that the
    // parameter cannot be written as numbers.
    default: return 0;
  }
}

// Reads element i of a packed array as a double, which holds each of these integer types exactly.
// Wider values are copied out with memcpy because the byte buffer promises no alignment for them.
double element(const unsigned char* value, int32_t type, int i) {
  const unsigned char* p = value + size_t(i) * elementSize(type);
  switch (type) {
    case kPropertyU8: return *p;
    case kPropertyI8: return static_cast<int8_t>(*p);
    case kPropertyU16: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case kPropertyI16: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case kPropertyU32: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case kPropertyI32: { int32_t v; std::memcpy(&v, p, 4); return v; }
    case kPropertyF32: { float v; std::memcpy(&v, p, 4); return v; }
    case kPropertyF64: { double v; std::memcpy(&v, p, 8); return v; }
    default: return 0;
  }
}

// The counterpart of element. Integers pass through int64_t because converting a negative double
// straight to an unsigned type is undefined. Fractions are cut off and only the low bytes are
// kept: for one byte, -1 is stored as 0xFF and 300 as 44. The signed types share these cases since
// their bit patterns are the same.
void setElement(unsigned char* value, int32_t type, int i, double v) {
  unsigned char* p = value + size_t(i) * elementSize(type);
  switch (type) {
    case kPropertyU8: case kPropertyI8: { const auto b = static_cast<uint8_t>(static_cast<int64_t>(v)); *p = b; break; }
    case kPropertyU16: case kPropertyI16: { const auto w = static_cast<uint16_t>(static_cast<int64_t>(v)); std::memcpy(p, &w, 2); break; }
    case kPropertyU32: case kPropertyI32: { const auto d = static_cast<uint32_t>(static_cast<int64_t>(v)); std::memcpy(p, &d, 4); break; }
    case kPropertyF32: { const auto f = static_cast<float>(v); std::memcpy(p, &f, 4); break; }
    case kPropertyF64: std::memcpy(p, &v, 8); break;
    default: break;
  }
}

// A parameter's value as text: numbers separated by blanks, texts as they are.
std::string valueText(const unsigned char* value, int32_t type, int32_t count) {
  // strnlen stops at the end of the value buffer, so a text that fills it without a terminator is
  // not read beyond it.
  if (type == kPropertyText) return std::string(reinterpret_cast<const char*>(value), strnlen(reinterpret_cast<const char*>(value), kPropertyValueSize));
  if (type == kPropertyWideText) {
    std::string text;
    // Units of two bytes, low byte first, up to a zero unit or the end of the buffer. Characters
    // outside ASCII are shown as a question mark.
    for (size_t i = 0; i + 1 < kPropertyValueSize; i += 2) {
      const unsigned c = value[i] | (value[i + 1] << 8);
      if (!c) break;
      text += c < 0x80 ? char(c) : '?';
    }
    return text;
  }
  if (type == kPropertyPointer) return "(address)";
  std::ostringstream out;
  // A count of 0 or less stands for a single value, and set reads it the same way.
  const int n = count > 0 ? count : 1;
  for (int i = 0; i < n; ++i) out << (i ? " " : "") << element(value, type, i);
  return out.str();
}

// Receives the connector's messages: capture counts (1001) and images modified (2001).
struct TReceiver {
  // Guards messages, which proc may extend on another thread while waitFor looks through them.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<uint32_t, intptr_t>> messages;
  // A static function, so that it can be handed over as a plain callback; self is the receiver
  // given to ulCamera_ConnectReceiver.
  static void proc(void*, void* self, uint32_t message, intptr_t value1, intptr_t) {
    auto* r = static_cast<TReceiver*>(self);
    {
      std::lock_guard lock(r->m);
      r->messages.emplace_back(message, value1);
    }
    // Notified after the lock is released, so a woken waiter does not at once block on it again.
    r->cv.notify_all();
  }
  bool waitFor(uint32_t message, intptr_t value1, std::chrono::seconds limit) {
    std::unique_lock lock(m);
    // The condition is tested before the first sleep and searches every message kept so far, so
    // one that came before the call is found too. False means the limit passed without it.
    return cv.wait_for(lock, limit, [&] {
      for (const auto& [m1, v1] : messages)
        if (m1 == message && v1 == value1) return true;
      return false;
    });
  }
};

// One camera instance, opened on the ini section, closed again at the end.
class TCamera {
 public:
  // If a step throws, the object was never completed and its destructor does not run, which is why
  // the catch block has to release what exists by then.
  TCamera(const char* ini, const char* section) {
    try {
      check(ulData_CreateHandle(&mData), "no property container");
      check(ulCamera_Create(&mData), "ulCamera_Create");
      // Set only after the create call succeeded, so vRelease does not close an instance that was
      // never made.
      mCreated = true;
      check(ulCamera_Open(&mData, ini, section), std::string("ulCamera_Open ") + ini + " [" + section + "]");
    } catch (...) {
      // An instance that did not open is released all the same (its threads with it).
      vRelease();
      throw;
    }
  }
  ~TCamera() { vRelease(); }
  // A copy would release the same handle a second time.
  TCamera(const TCamera&) = delete;
  TCamera& operator=(const TCamera&) = delete;
  QVDATAHANDLE* h() { return &mData; }
  QVDATAHANDLE data() const { return mData; }

 private:
  void vRelease() {
    // The camera is closed before its property container is deleted. A failed close has nobody
    // left to report to, as this also runs in the destructor, so its error is dropped.
    if (mCreated && ulCamera_Close(&mData)) vError_Delete();
    mCreated = false;
    if (mData) ulData_DeleteHandle(&mData);
  }
  QVDATAHANDLE mData = nullptr;
  bool mCreated = false;
};

// The image's frame number: the simulated board stamps it into the first four bytes.
uint32_t frameNumber(QVIMAGEHANDLE image) {
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  void* address = nullptr;
  // On failure the result is 0 and the pending error is cleared, so the missing number does not
  // stop the caller's listing.
  if (ulImage_GetSize(image, &lines, &columns, &firstLine, &firstColumn) ||
      ulImage_GetAddress(image, firstLine, firstColumn, &address) || !address) {
    vError_Delete();
    return 0;
  }
  uint32_t number = 0;
  // Four bytes are the first two pixels of a 16-bit image.
  std::memcpy(&number, address, 4);
  return number;
}

int ports(std::ostream& out) {
  uint32_t count = 0;
  // Without the count there is nothing to list, so this error ends the command, whereas an error
  // of a single port below is printed and the loop goes on.
  if (const int32_t r = clGetNumPorts(&count); r != 0) throw TFailed{"clGetNumPorts: Camera Link error " + std::to_string(r)};
  out << count << " Camera Link serial port" << (count == 1 ? "" : "s") << "\n";
  for (uint32_t i = 0; i < count; ++i) {
    // The sizes are passed by address along with the buffers, so both are set up anew for each
    // port and every call starts with the full room.
    char manufacturer[260] = {}, port[260] = {};
    uint32_t manufacturerSize = sizeof manufacturer, portSize = sizeof port, version = 0;
    const int32_t r = clGetPortInfo(i, manufacturer, &manufacturerSize, port, &portSize, &version);
    if (r != 0) {
      out << i << ": Camera Link error " << r << "\n";
      continue;
    }
    out << i << ": " << manufacturer << ", port " << port << ", Camera Link version " << version << "\n";
  }
  return 0;
}

int params(TCamera& camera, std::ostream& out) {
  uint32_t n = 0;
  check(ulData_GetPropertyNumber(camera.data(), &n), "ulData_GetPropertyNumber");
  for (uint32_t i = 0; i < n; ++i) {
    QVDataProperty* p = nullptr;
    check(ulData_GetPropertyByIndex(camera.data(), i, &p), "ulData_GetPropertyByIndex");
    unsigned char value[kPropertyValueSize] = {};
    int32_t type = 0, count = 0;
    // A parameter that cannot be read gets its error text, cut to 60 characters, in place of the
    // value, and the list continues.
    if (const uint32_t r = ulCamera_GetParameter(camera.h(), p->name, value, &type, &count)) {
      out << p->name << " = (" << qvutils::sFailureText(r).substr(0, 60) << ")\n";
      continue;
    }
    out << p->name << " = " << valueText(value, type, count) << "\n";
  }
  return 0;
}

int get(TCamera& camera, const char* name, std::ostream& out) {
  unsigned char value[kPropertyValueSize] = {};
  int32_t type = 0, count = 0;
  check(ulCamera_GetParameter(camera.h(), name, value, &type, &count), std::string("get ") + name);
  out << name << " = " << valueText(value, type, count) << "\n";
  return 0;
}

// Reads the parameter first to learn its type and count and to fill the buffer with its present
// value. Fewer numbers than elements are allowed: for a parameter of four, two numbers change the
// first two and the others are written back as read. A wrong argument returns 2 before anything is
// written.
int set(TCamera& camera, const char* name, int n, const char* const* values, std::ostream& out, std::ostream& err) {
  unsigned char value[kPropertyValueSize] = {};
  int32_t type = 0, count = 0;
  check(ulCamera_GetParameter(camera.h(), name, value, &type, &count), std::string("get ") + name);
  if (type == kPropertyText) {
    // The length must stay below the buffer size to leave room for the terminating zero.
    if (n != 1 || std::strlen(values[0]) >= kPropertyValueSize) {
      err << name << " takes one text.\n";
      return 2;
    }
    // Clears the old text, whose tail would otherwise follow a shorter new one.
    std::memset(value, 0, sizeof value);
    std::memcpy(value, values[0], std::strlen(values[0]));
  } else if (elementSize(type) && n >= 1 && n <= (count > 0 ? count : 1)) {
    for (int i = 0; i < n; ++i) {
      double v = 0;
      if (!parseNumber(values[i], v)) {
        err << name << " takes numbers.\n";
        return 2;
      }
      setElement(value, type, i, v);
    }
  } else {
    err << name << " takes " << (count > 0 ? count : 1) << " number" << (count > 1 ? "s" : "") << ".\n";
    return 2;
  }
  check(ulCamera_SetParameter(camera.h(), name, value), std::string("set ") + name);
  // Read back from the camera, so the output shows the value it now reports and not just the one
  // typed.
  return get(camera, name, out);
}

int grab(TCamera& camera, const char* output, std::ostream& out) {
  TReceiver receiver;
  check(ulCamera_ConnectReceiver(camera.h(), &receiver, TReceiver::proc), "ulCamera_ConnectReceiver");
  check(ulCamera_Grab(camera.h(), 1), "ulCamera_Grab");
  // Image 0 is valid, so -1 marks that no message came.
  intptr_t index = -1;
  {
    std::lock_guard lock(receiver.m);
    // There is no waiting here: the message must have come by the time ulCamera_Grab returns. With
    // several of them the last one counts.
    for (const auto& [message, value1] : receiver.messages)
      if (message == 2001) index = value1;
  }
  ulCamera_DisconnectReceiver(camera.h(), &receiver);
  if (index < 0) throw TFailed{"ulCamera_Grab: no image was modified"};
  QVIMAGEHANDLE image = nullptr;
  check(ulCamera_GetImage(camera.h(), uint32_t(index), 0, &image), "ulCamera_GetImage");
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  uint32_t pixelType = 0, bytes = 0;
  check(ulImage_GetSize(image, &lines, &columns, &firstLine, &firstColumn), "ulImage_GetSize");
  check(ulImage_GetInfo(image, &pixelType, &bytes), "ulImage_GetInfo");
  // The lines are copied byte by byte into a plane of unsigned short, so another pixel size would
  // not fit.
  if (bytes != 2) throw TFailed{"the camera's images are not 16-bit (" + std::to_string(bytes) + " bytes per pixel)"};
  void** linePtrs = nullptr;
  check(ulImage_GetLinePtrs(image, &linePtrs), "ulImage_GetLinePtrs");
  // The rectangle takes the last line and column, not the sizes: 480 lines starting at 0 run from
  // 0 to 479.
  Rastr::TPlane<unsigned short> plane(CRectangle(firstLine, firstLine + lines - 1, firstColumn, firstColumn + columns - 1));
  double sum = 0;
  for (int32_t l = 0; l < lines; ++l) {
    // The line pointers count from 0, while the plane is addressed by the image's own line and
    // column numbers, hence the two offsets on its side.
    std::memcpy(plane[firstLine + l] + firstColumn, linePtrs[l], size_t(columns) * 2);
    for (int32_t c = 0; c < columns; ++c) sum += plane[firstLine + l][firstColumn + c];
  }
  plane.writeFile(output, true);
  out << "image " << index << ": " << columns << " x " << lines << " pixels, frame " << frameNumber(image)
      << ", mean " << sum / (double(lines) * columns) << ", written to " << output << "\n";
  return 0;
}

int capture(TCamera& camera, uint32_t count, std::ostream& out) {
  TReceiver receiver;
  check(ulCamera_ConnectReceiver(camera.h(), &receiver, TReceiver::proc), "ulCamera_ConnectReceiver");
  check(ulCamera_CaptureImages(camera.h(), count), "ulCamera_CaptureImages");
  // The message with the full count marks the end. The limit grows with the work, 10 seconds plus
  // one per image: 50 images get 60 seconds.
  const bool done = receiver.waitFor(1001, intptr_t(count), std::chrono::seconds(10 + count));
  // The result of the wait is judged only after the freeze and the disconnect, so a capture that
  // ran out of time is stopped as well.
  check(ulCamera_Freeze(camera.h()), "ulCamera_Freeze");
  ulCamera_DisconnectReceiver(camera.h(), &receiver);
  if (!done) throw TFailed{"the capture of " + std::to_string(count) + " images did not end"};
  std::vector<intptr_t> indices;
  // These loops read the messages without the lock, so they have to stay behind the disconnect.
  for (const auto& [message, value1] : receiver.messages)
    if (message == 2001) indices.push_back(value1);
  uint32_t n = 0;
  for (const auto& [message, value1] : receiver.messages)
    if (message == 1001) {
      // The nth capture message is paired with the nth image message by order of arrival; -1 is
      // shown when there were fewer image messages.
      out << "capture " << value1 << ": image " << (n < indices.size() ? indices[n] : -1) << "\n";
      ++n;
    }
  // The images hold the last frames taken, one per image of the list.
  unsigned char value[kPropertyValueSize] = {};
  // Only the value is needed, so type and count are not asked for.
  check(ulCamera_GetParameter(camera.h(), "IMAGE_NUMBER", value, nullptr, nullptr), "get IMAGE_NUMBER");
  uint32_t images = 0;
  std::memcpy(&images, value, 4);
  for (uint32_t i = 0; i < images; ++i) {
    QVIMAGEHANDLE image = nullptr;
    check(ulCamera_GetImage(camera.h(), i, 0, &image), "ulCamera_GetImage");
    out << "image " << i << ": frame " << frameNumber(image) << "\n";
  }
  return 0;
}

int registerByName(TCamera& camera, const char* description, const char* name, const char* value, std::ostream& out,
                   std::ostream& err) {
  std::u16string file;
  // The cast to unsigned char prevents sign extension: where char is signed, the byte 0xE9 would
  // otherwise become 0xFFE9 instead of 0x00E9.
  for (const char* c = description; *c; ++c) file.push_back(char16_t(static_cast<unsigned char>(*c)));
  // The description has to be open before the first access, because the read and the write below
  // go by the register's name.
  check(ulCamera_OpenRegisterMapFile(camera.h(), file.c_str(), 0), std::string("register description ") + description);
  if (value) {
    double v = 0;
    // The limits are those of the 32-bit register value. A fraction is cut off at the write, so
    // 3.7 is written as 3.
    if (!parseNumber(value, v) || v < 0 || v > 4294967295.0) {
      err << "The value must be a number from 0 to 4294967295.\n";
      return 2;
    }
    check(ulCamera_WriteRegisterMap(camera.h(), name, uint32_t(v)), std::string("write ") + name);
  }
  // Runs with and without a value, so after a write the output shows what the register holds then.
  uint32_t read = 0;
  check(ulCamera_ReadRegisterMap(camera.h(), name, &read), std::string("read ") + name);
  out << name << " = " << read << "\n";
  return 0;
}

}  // namespace

int iRunCamera(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return qvutils::iRunTool("raysmith-camera", err, [&] {
    // The arguments come without the program name: argv[0] is already "ports" or the ini file.
    // Listing the ports opens no camera.
    if (argc == 1 && std::strcmp(argv[0], "ports") == 0) return ports(out);
    if (argc < 3) {
      err << cpUsage;
      return 2;
    }
    const std::string command = argv[2];
    const int rest = argc - 3;
    const char* const* args = argv + 3;
    double number = 0;
    // Each command tests its number of arguments before it builds the TCamera, so a call of the
    // wrong shape reaches the usage text without opening one.
    if (command == "params" && rest == 0) {
      TCamera camera(argv[0], argv[1]);
      return params(camera, out);
    }
    if (command == "get" && rest == 1) {
      TCamera camera(argv[0], argv[1]);
      return get(camera, args[0], out);
    }
    if (command == "set" && rest >= 2) {
      TCamera camera(argv[0], argv[1]);
      // The first argument is the name, so rest - 1 values follow from args + 1.
      return set(camera, args[0], rest - 1, args + 1, out, err);
    }
    if (command == "grab" && rest == 1) {
      TCamera camera(argv[0], argv[1]);
      return grab(camera, args[0], out);
    }
    // The range is tested before the conversion to uint32_t, which would be undefined for a number
    // that does not fit. The comparison after it refuses fractions: 2.5 converts to 2 and differs.
    if (command == "capture" && rest == 1 && parseNumber(args[0], number) && number >= 1 && number <= 100000 &&
        number == double(uint32_t(number))) {
      TCamera camera(argv[0], argv[1]);
      return capture(camera, uint32_t(number), out);
    }
    if (command == "register" && (rest == 2 || rest == 3)) {
      TCamera camera(argv[0], argv[1]);
      return registerByName(camera, args[0], args[1], rest == 3 ? args[2] : nullptr, out, err);
    }
    // Reached by an unknown command, a wrong number of arguments or a capture count that was
    // refused.
    err << cpUsage;
    return 2;
  });
}

}  // namespace framecamtool

/*
 * Holds the current error of each thread in a thread-local record of code, place, text and trace
 * lines. Registering replaces the whole record, tracing appends to it, and the message is put
 * together from it whenever it is asked for. Calls with a wide format first turn it and its
 * arguments into one UTF-8 text. The information log goes another way: it appends lines to a file
 * under a process-wide mutex and reports a failure as an error of the calling thread.
 */
#include "qvutils_error.h"

#include <unistd.h>
#include <sys/syscall.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "AppendFile.h"
#include "TReportFile.h"
#include "TextCodec.h"
#include "qvexception.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {

struct TTrace {
  std::string source;
  int line = 0;
  std::string text;
};

// Code 0 means that there is no current error; addTrace relies on this to decide whether it must
// start one.
struct TCurrentError {
  uint32_t code = 0;
  std::string source;
  int line = 0;
  std::string text;
  std::vector<TTrace> trace;
};
thread_local TCurrentError tError;

std::string message() {
  std::string m = tError.text;
  if (!tError.source.empty()) m += qv::format("\n%s(%d)", tError.source.c_str(), tError.line);
  for (const auto& t : tError.trace)
    m += qv::format("\n%s(%d): %s", t.source.c_str(), t.line, t.text.c_str());
  return m;
}

uint32_t copyErrorText(const std::string& text, char* buffer, uint32_t size, uint32_t* needed) {
  // Set before the buffer is looked at, so a caller can ask for the size with a null buffer. It
  // counts the terminating zero: a text of 10 bytes needs 11, and a buffer of 8 receives 7 bytes
  // and the zero.
  if (needed) *needed = static_cast<uint32_t>(text.size() + 1);
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return 0;
}

// printf over a wide format: each conversion is handed to vsnprintf except the texts,
// which are converted to UTF-8 first (wide by default, narrow with S or h).
std::string formatWide(const char16_t* format, va_list ap) {
  std::string out;
  if (!format) return out;
  // The format can be scanned byte by byte after this, because no byte of a multi-byte UTF-8
  // character equals '%'.
  std::string fmt = qvutils::fromUtf16(format);
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') {
      out += fmt[i];
      continue;
    }
    size_t j = i + 1;
    if (j < fmt.size() && fmt[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    std::string spec = "%";
    bool star = false;
    while (j < fmt.size() && std::strchr("-+ #0123456789.*", fmt[j])) {
      if (fmt[j] == '*') star = true;
      spec += fmt[j++];
    }
    std::string length;
    while (j < fmt.size() && std::strchr("hlLqjzt", fmt[j])) length += fmt[j++];
    // A format that ends inside a conversion loses the unfinished piece: "abc%5" gives "abc".
    if (j >= fmt.size()) break;
    char conv = fmt[j];
    i = j;
    if (star) {  // widths from arguments are rare; take the argument and drop the star
      int w = va_arg(ap, int);
      std::string fixed;
      for (char c : spec) fixed += c == '*' ? std::to_string(w) : std::string(1, c);
      spec = fixed;
    }
    char buf[512];
    if (conv == 's' || conv == 'S') {
      bool narrowArg = conv == 'S' || length == "h";
      std::string text;
      if (narrowArg) {
        const char* p = va_arg(ap, const char*);
        text = p ? p : "(null)";
      } else {
        const char16_t* p = va_arg(ap, const char16_t*);
        text = p ? qvutils::fromUtf16(p) : "(null)";
      }
      // Width and precision are applied within the 512-byte buffer for texts of up to 510 bytes. A
      // longer text is appended as it is, so that the buffer does not cut it.
      std::snprintf(buf, sizeof buf, (spec + "s").c_str(), text.c_str());
      out += text.size() < sizeof buf - 1 ? std::string(buf) : text;
    } else if (conv == 'c' || conv == 'C') {
      // A character argument arrives promoted to int and is taken as one UTF-16 unit.
      out += qvutils::fromUtf16(std::u16string(1, static_cast<char16_t>(va_arg(ap, int))).c_str());
    } else if (std::strchr("diouxX", conv)) {
      std::string f = spec + length + conv;
      // The type given to va_arg must match what the caller passed, or the arguments after it are
      // misread. The lengths are therefore reduced to long long, long and int; short and char
      // arguments already arrive as int.
      if (length == "ll" || length == "q" || length == "j") {
        std::snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), va_arg(ap, long long));
      } else if (length == "l" || length == "z" || length == "t") {
        std::snprintf(buf, sizeof buf, (spec + "l" + conv).c_str(), va_arg(ap, long));
      } else {
        std::snprintf(buf, sizeof buf, (spec + conv).c_str(), va_arg(ap, int));
      }
      out += buf;
    } else if (std::strchr("eEfFgGaA", conv)) {
      std::snprintf(buf, sizeof buf, (spec + conv).c_str(), va_arg(ap, double));
      out += buf;
    } else if (conv == 'p') {
      std::snprintf(buf, sizeof buf, "%p", va_arg(ap, void*));
      out += buf;
    } else {
      out += spec + length + conv;  // unknown conversion: shown as written, no argument taken
    }
  }
  return out;
}

uint32_t registerError(uint32_t code, const char* source, int line, std::string text) {
  // Callers return this code as their result, so it must not be 0, which means success.
  if (code == 0) code = qv::kUnknownError;
  tError = TCurrentError();
  tError.code = code;
  tError.source = source ? source : "";
  tError.line = line;
  // Code 0x5100000 without a text reads "Error 0x05100000".
  tError.text = text.empty() ? qv::format("Error 0x%08X", code) : std::move(text);
  return code;
}

uint32_t addTrace(const char* source, int line, std::string text) {
  // With no current error the text serves twice, as the error text and as the first trace line. It
  // is copied here because the push below moves it away.
  if (tError.code == 0) {
    tError.code = qv::kUnknownError;
    tError.text = text.empty() ? "Unknown error" : text;
  }
  tError.trace.push_back({source ? source : "", line, std::move(text)});
  return tError.code;
}

std::mutex gInfoMutex;

}  // namespace

uint32_t ulError_GetCode() { return tError.code; }

uint32_t ulError_GetMessageA(char* buffer, uint32_t size, uint32_t* needed) {
  return copyErrorText(message(), buffer, size, needed);
}

uint32_t ulError_GetMessageW(char16_t* buffer, uint32_t size, uint32_t* needed) {
  std::u16string w = qvutils::toWide1252(message());
  // Counts 16-bit units, not bytes, including the terminating zero; size is in the same unit.
  if (needed) *needed = static_cast<uint32_t>(w.size() + 1);
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(w.size(), size - 1);
  std::memcpy(buffer, w.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return 0;
}

std::string qvutils::sErrorMessage() { return message(); }

void vError_Delete() { tError = TCurrentError(); }

uint32_t ulError_Set(uint32_t code, const char* text) { return registerError(code, nullptr, 0, text ? text : ""); }

uint32_t ulError_Trace1(const char* source, int line, const char* text) {
  return addTrace(source, line, text ? text : "");
}

uint32_t ulError_Register1(uint32_t code, const char* source, int line) {
  return registerError(code, source, line, "");
}

uint32_t ulError_Register2(uint32_t code, const char* source, int line, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  // The text is complete before registerError clears the record, so an argument may point into the
  // current error, such as the result of sErrorSource().
  std::string text = formatWide(format, ap);
  va_end(ap);
  return registerError(code, source, line, std::move(text));
}

uint32_t ulError_Trace2(const char* source, int line, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = formatWide(format, ap);
  va_end(ap);
  return addTrace(source, line, std::move(text));
}

uint32_t ulError_Info2(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = formatWide(format, ap);
  va_end(ap);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills a local structure, where localtime would share one between threads.
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  const std::string folder = TReportFile::sReportFolder();
  std::error_code ec;
  // The error_code form keeps a filesystem error from being thrown. The result is not tested; the
  // open below is the step whose failure is reported.
  std::filesystem::create_directories(folder, ec);
  const std::string path = (std::filesystem::path(folder) / "qvutils_info.log").string();
  // Held from the open until the file is closed, so lines from several threads do not mix.
  std::lock_guard<std::mutex> lock(gInfoMutex);
  std::FILE* out = nullptr;
  try {
    out = qv::pOpenForAppend(path);  // never through a link, into a file in use, a FIFO or a device
  } catch (const qv::Error& e) {
    const std::string why = e.text();
    qv::deleteError();
    return registerError(0x3600000, __FILE__, __LINE__, why);
  }
  const std::string entry =
      std::string(stamp) + " [" + std::to_string(static_cast<long>(::syscall(SYS_gettid))) + "] " + text + '\n';
  const bool written = std::fwrite(entry.data(), 1, entry.size(), out) == entry.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // too, since buffered data may reach the file only then.
  if (std::fclose(out) != 0 || !written)
    return registerError(0x3600000, __FILE__, __LINE__, "Cannot write the information log " + path);
  return 0;
}

namespace qvutils {
// The pointer holds until this thread registers or clears an error.
const char* sErrorSource() { return tError.source.c_str(); }
int iErrorLine() { return tError.line; }
uint32_t ulErrorTraceCount() { return static_cast<uint32_t>(tError.trace.size()); }
}  // namespace qvutils

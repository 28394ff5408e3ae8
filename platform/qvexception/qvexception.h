// Error scheme of the product line: coded errors with a trace, a thread-local
// pending error, and the two ways foreign exceptions are folded into it.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace qv {

struct TraceLine {
  std::string source;
  int line = 0;
  std::string text;
  unsigned long threadId = 0;  // kernel id of the thread that added the line
};

// The thrown object. It carries the whole error, so it survives even if the
// pending state of the thread has been cleared in between.
// Visible to every library, so an error thrown inside a plug-in is caught as this type by its host.
class __attribute__((visibility("default"))) Error : public std::exception {
 public:
  Error() = default;
  Error(uint32_t code, std::string text, std::string source, int line);

  uint32_t code() const noexcept { return _code; }
  const std::string& text() const noexcept { return _text; }
  const std::vector<TraceLine>& traceLines() const noexcept { return _trace; }
  // Text followed by every trace line, one per line.
  std::string fullText() const;
  const char* what() const noexcept override { return _text.c_str(); }

  void vAddTrace(const char* source, int line, const char* text);

 private:
  uint32_t _code = 0;
  std::string _text;
  std::vector<TraceLine> _trace;  // first line is the place of the error
};

// Makes a new error pending (replacing any pending one) and returns it to be thrown.
[[nodiscard]] Error error(uint32_t code, const char* source, int line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// Adds a trace line to the pending error and returns it to be thrown again.
// With no error pending, the trace starts a new one, 0xE0000000 with the text.
[[nodiscard]] Error trace(const char* source, int line, const char* text = nullptr);
// Same, for a caught error that is no longer (or was never) pending on this thread.
[[nodiscard]] Error trace(const Error& caught, const char* source, int line, const char* text = nullptr);

uint32_t getErrorCode();  // 0 when none is pending
void deleteError();
bool hasPendingError();
const Error& pendingError();  // valid only when hasPendingError()
// Text of the pending error's first entry ("" when none).
std::string getErrorText();

constexpr uint32_t kUnknownError = 0xE0000000u;

// Common form: a foreign exception becomes a new 0xE0000000 error.
[[nodiscard]] Error foreignError(const char* source, int line, std::exception_ptr ex);
// Form of file operations: with an error already pending only a trace line is
// added ("Unknown error" for an exception of unknown type).
[[nodiscard]] Error foreignErrorPending(const char* source, int line, std::exception_ptr ex);

// What a failed system call's error number means, in the screen's language (the C library
// speaks the language of the environment, which need not be the program's).
std::string sSystemErrorText(int errorNumber);

// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list ap);

}  // namespace qv

// Catch clauses of an operation: trace our own errors, fold foreign ones.
#define QV_CATCH_TRACE(what)                                                        \
  catch (const qv::Error& qvErr_) { throw qv::trace(qvErr_, __FILE__, __LINE__, what); } \
  catch (...) { throw qv::foreignError(__FILE__, __LINE__, std::current_exception()); }

#define QV_CATCH_TRACE_PENDING(what)                                                \
  catch (const qv::Error& qvErr_) { throw qv::trace(qvErr_, __FILE__, __LINE__, what); } \
  catch (...) { throw qv::foreignErrorPending(__FILE__, __LINE__, std::current_exception()); }

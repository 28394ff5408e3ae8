#include "qvexception.h"

#include "TLanguage.h"

#include <cstdarg>
#include <cstdio>
#include <optional>

#include <unistd.h>

namespace qv {

namespace {
thread_local std::optional<Error> tPending;

Error& pending() { return *tPending; }
}  // namespace

Error::Error(uint32_t code, std::string text, std::string source, int line)
    : _code(code), _text(std::move(text)) {
  _trace.push_back({std::move(source), line, _text, static_cast<unsigned long>(gettid())});
}

void Error::vAddTrace(const char* source, int line, const char* text) {
  _trace.push_back({source ? source : "", line, text ? text : "", static_cast<unsigned long>(gettid())});
}

std::string Error::fullText() const {
  std::string s = format("Error 0x%08X: %s", _code, _text.c_str());
  for (const auto& t : _trace) {
    s += "\n  ";
    s += t.source;
    s += '(';
    s += std::to_string(t.line);
    s += ')';
    if (!t.text.empty()) s += ": " + t.text;
  }
  return s;
}

std::string vformat(const char* fmt, va_list ap) {
  if (!fmt) return {};
  va_list ap2;
  va_copy(ap2, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, ap2);
  va_end(ap2);
  if (n < 0) return fmt;
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  s.resize(static_cast<size_t>(n));
  return s;
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

Error error(uint32_t code, const char* source, int line, const char* fmt, ...) {
  std::string text;
  if (fmt) {
    va_list ap;
    va_start(ap, fmt);
    text = vformat(fmt, ap);
    va_end(ap);
  }
  tPending.emplace(code, std::move(text), source ? source : "", line);
  return pending();
}

Error trace(const char* source, int line, const char* text) {
  if (!tPending) {
    tPending.emplace(kUnknownError, text ? text : TLanguage::TLanguageString("Unbekannter Fehler", "Unknown error"),
                     source ? source : "", line);
    return pending();
  }
  pending().vAddTrace(source, line, text);
  return pending();
}

Error trace(const Error& caught, const char* source, int line, const char* text) {
  // The caught object is the newest state of the error unless it was cleared meanwhile.
  if (!tPending || tPending->code() != caught.code() ||
      tPending->traceLines().size() < caught.traceLines().size()) {
    tPending = caught;
  }
  pending().vAddTrace(source, line, text);
  return pending();
}

uint32_t getErrorCode() { return tPending ? tPending->code() : 0; }
void deleteError() { tPending.reset(); }
bool hasPendingError() { return tPending.has_value(); }
const Error& pendingError() { return *tPending; }
std::string getErrorText() { return tPending ? tPending->text() : std::string(); }

namespace {
// nullptr text: unknown type.
std::optional<std::string> foreignText(std::exception_ptr ex) {
  try {
    if (ex) std::rethrow_exception(ex);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
  }
  return std::nullopt;
}
}  // namespace

Error foreignError(const char* source, int line, std::exception_ptr ex) {
  auto text = foreignText(ex);
  return error(
      kUnknownError, source, line, "%s",
      text ? text->c_str() : TLanguage::TLanguageString("Unbekannte Ausnahme abgefangen", "Unknown exception catched"));
}

Error foreignErrorPending(const char* source, int line, std::exception_ptr ex) {
  auto text = foreignText(ex);
  if (getErrorCode() != 0) return trace(source, line, text ? text->c_str() : "Unknown error");
  return error(kUnknownError, source, line, "%s",
               text ? text->c_str() : TLanguage::TLanguageString("Unbekannter Fehler", "Unknown error"));
}

}  // namespace qv

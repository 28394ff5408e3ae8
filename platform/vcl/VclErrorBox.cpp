#include "VclErrorBox.h"

#include "TLanguage.h"
#include "VclAnswers.h"

namespace qv {

std::string sErrorMessageText(const Error& error) {
  std::string s = error.text();
  s += "\n\n";
  s += TLanguage::TLanguageString("Fehlercode", "Error code");
  s += format(": 0x%08X", error.code());
  if (!error.traceLines().empty()) {
    s += "\n\nTrace:";
    for (const auto& t : error.traceLines()) {
      s += "\n" + t.source + "(" + std::to_string(t.line) + ")";
      if (!t.text.empty()) s += ": " + t.text;
    }
  }
  return s;
}

void ErrorMessageBox() {
  if (hasPendingError()) ErrorMessageBox(pendingError());
}

void ErrorMessageBox(const Error& error) {
  vcl::iMessageBox(sErrorMessageText(error), TLanguage::TLanguageString("Fehler", "Error"),
                   vcl::MB_OK | vcl::MB_ICONERROR);
}

}  // namespace qv

namespace vcl {

bool vRunUserAction(const char* source, const std::function<void()>& fn, TSourceLocation where) {
  const int line = static_cast<int>(where.line());
  try {
    try {
      fn();
      return true;
    } catch (const qv::Error& e) {
      throw qv::trace(e, source, line);
    } catch (...) {
      throw qv::foreignError(source, line, std::current_exception());
    }
  } catch (const qv::Error& e) {
    // The box itself must not let anything out of the slot either.
    try {
      qv::ErrorMessageBox(e);
    } catch (...) {
    }
  }
  qv::deleteError();
  return false;
}

}  // namespace vcl

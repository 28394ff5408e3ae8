/*
 * Builds the texts of the error box and runs user actions so that their exceptions end here. Both
 * runners turn whatever is thrown into a qv::Error with a trace line, show it through the
 * installed answers and then clear the pending error. One stops at the first failure; the other
 * runs all its steps before it shows anything.
 */
#include "VclErrorBox.h"

#include <vector>

#include "TLanguage.h"
#include "VclAnswers.h"

namespace qv {

std::string sErrorMessageText(const Error& error) {
  // What failed, in words; an error raised without a text at least says that it is one.
  std::string s = error.text().empty()
                      ? std::string(TLanguage::TLanguageString("Die Aktion ist fehlgeschlagen.", "The action failed."))
                      : error.text();
  s += "\n\n";
  s += TLanguage::TLanguageString("Fehlercode", "Error code");
  s += format(": 0x%08X", error.code());
  return s;
}

std::string sErrorDetails(const Error& error) {
  // Without a trace the details stay empty, not a lone "Trace:" heading.
  if (error.traceLines().empty()) return {};
  std::string s = "Trace:";
  for (const auto& t : error.traceLines()) {
    s += "\n" + t.source + "(" + std::to_string(t.line) + ")";
    if (!t.text.empty()) s += ": " + t.text;
  }
  return s;
}

void ErrorMessageBox() {
  // Does not clear the error; the runners below do that themselves.
  if (hasPendingError()) ErrorMessageBox(pendingError());
}

void ErrorMessageBox(const Error& error) {
  vcl::iMessageBox(sErrorMessageText(error), TLanguage::TLanguageString("Fehler", "Error"),
                   vcl::MB_OK | vcl::MB_ICONERROR, nullptr, sErrorDetails(error));
}

}  // namespace qv

namespace vcl {

bool vRunUserAction(const char* source, const std::function<void()>& fn, TSourceLocation where) {
  const int line = static_cast<int>(where.line());
  try {
    // The inner try gives every exception the same type, so the outer handler is the one place
    // that shows it.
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
  // Reached only after a failure, once the box has closed; a successful action returns earlier.
  qv::deleteError();
  return false;
}

bool bRunEachStep(const char* source, std::initializer_list<std::function<void()>> steps, TSourceLocation where) {
  const int line = static_cast<int>(where.line());
  std::vector<qv::Error> failed;
  for (const std::function<void()>& step : steps) {
    try {
      step();
    } catch (const qv::Error& e) {
      // Collected instead of shown at once, so no box holds up the remaining steps.
      failed.push_back(qv::trace(e, source, line));
    } catch (...) {
      failed.push_back(qv::foreignError(source, line, std::current_exception()));
    }
    // Runs after successful steps too, so no pending error carries over into the next step.
    qv::deleteError();
  }
  for (const qv::Error& e : failed) {
    // Guarded one by one: a box that throws does not keep the later errors from being shown.
    try {
      qv::ErrorMessageBox(e);
    } catch (...) {
    }
  }
  qv::deleteError();
  return failed.empty();
}

}  // namespace vcl

// Showing errors to the user, and running a user action so that no exception ever
// leaves a slot.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <version>

#include "qvexception.h"

#if defined(__cpp_lib_source_location)
#include <source_location>
namespace vcl {
using TSourceLocation = std::source_location;
}
#else
namespace vcl {
// The line of a call, for compilers whose library has no std::source_location (clang
// before 15 with libstdc++): the builtin it is made of, evaluated where the call is.
class TSourceLocation {
 public:
  static constexpr TSourceLocation current(unsigned line = __builtin_LINE()) noexcept { return TSourceLocation(line); }
  constexpr unsigned line() const noexcept { return _line; }

 private:
  constexpr explicit TSourceLocation(unsigned line) noexcept : _line(line) {}
  unsigned _line;
};
}  // namespace vcl
#endif

namespace qv {

// The text a message box shows for an error: what failed (its text) and its code "0x%08X".
std::string sErrorMessageText(const Error& error);
// The technical part behind the box's "Details" button: the trace, one line per step.
std::string sErrorDetails(const Error& error);
// Shows the pending error of this thread (nothing when none is pending); it stays pending.
void ErrorMessageBox();
// Shows this error with the caption "Fehler" / "Error".
void ErrorMessageBox(const Error& error);

}  // namespace qv

namespace vcl {

// Runs a user action. An error it raises gets a trace line (source, and the line of the
// call), is shown in the error box and then cleared; a foreign exception is shown as
// 0xE0000000 "Unbekannte Ausnahme abgefangen" / "Unknown exception catched" (or its own text). Returns true when fn ran
// through.
bool vRunUserAction(const char* source, const std::function<void()>& fn,
                    TSourceLocation where = TSourceLocation::current());

// Runs every step of one action, each on its own: a step that fails keeps none of the later
// ones from running (a page that cannot read its part of a file keeps no other page from the
// file). Then shows what failed, in order, as vRunUserAction does. True when all ran through.
bool bRunEachStep(const char* source, std::initializer_list<std::function<void()>> steps,
                  TSourceLocation where = TSourceLocation::current());

}  // namespace vcl

// Showing errors to the user, and running a user action so that no exception ever
// leaves a slot.
#pragma once

#include <functional>
#include <source_location>
#include <string>

#include "qvexception.h"

namespace qv {

// The text a message box shows for an error: its text, its code "0x%08X" and its trace.
std::string sErrorMessageText(const Error& error);
// Shows the pending error of this thread (nothing when none is pending); it stays pending.
void ErrorMessageBox();
// Shows this error with the caption "Fehler" / "Error".
void ErrorMessageBox(const Error& error);

}  // namespace qv

namespace vcl {

// Runs a user action. An error it raises gets a trace line (source, and the line of the
// call), is shown in the error box and then cleared; a foreign exception is shown as
// 0xE0000000 "Unknown exception catched" (or its own text). Returns true when fn ran through.
bool vRunUserAction(const char* source, const std::function<void()>& fn,
                    std::source_location where = std::source_location::current());

}  // namespace vcl

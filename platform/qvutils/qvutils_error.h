// The current error of the calling thread, as device libraries and plug-ins report it.
//
// An error is a code, the place it was registered (source text and line), a text and
// trace lines added by the callers it passes through. The "handle" a failing call
// returns is the error's code. Each thread has its own current error: one registered
// on a worker thread stays there. ulError_GetCode / ulError_GetMessageA/W /
// vError_Delete (qvutils_ini.h) read and clear it; the message is the text followed by
// one line "<source>(<line>): <text>" for the place and for each trace entry.
#pragma once

#include <cstdint>
#include <string>

// Makes a new current error (replacing any) with the text "Error 0x<code>"; returns code
// (0xE0000000 for code 0, so a failure never looks like success).
uint32_t ulError_Register1(uint32_t code, const char* source, int line);
// Same with a text from a wide printf format: %s and %ls take a char16_t text, %S and
// %hs a narrow (UTF-8) text; numbers as printf.
uint32_t ulError_Register2(uint32_t code, const char* source, int line, const char16_t* format, ...);
// Adds a trace line to the current error and returns its code (with none current, a
// trace starts a 0xE0000000 error).
uint32_t ulError_Trace2(const char* source, int line, const char16_t* format, ...);
// Appends one information line (time, thread, formatted text) to "qvutils_info.log" in
// the report folder. Returns 0, or the code of the error it registered.
uint32_t ulError_Info2(const char16_t* format, ...);

namespace qvutils {
// The message of the current error as ulError_GetMessageA gives it ("" when there is none).
std::string sErrorMessage();
// The place of the current error ("" and 0 when none) and its trace lines, for tests
// and the error dialogs.
const char* sErrorSource();
int iErrorLine();
uint32_t ulErrorTraceCount();
}  // namespace qvutils

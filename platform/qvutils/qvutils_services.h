// Small services of the utility library for device libraries and plug-ins: wide file
// names, time, rounding, UTF-8, the CSV reader and writer.
#pragma once

#include <cstdint>

// The wide file-name calls (ulFileWork_ExistFileW, ulFileWork_SplitAndMergeW).
#include "qvutils_filework_w.h"

// Local date and time now, in days since 1899-12-30 (fraction = time of day).
double dDateTime_GetCurrent();
// Milliseconds of a steady clock (wraps after 49 days, like the system tick count).
uint32_t ulTimeGetTime();
uint32_t ulMutex_Sleep(uint32_t milliseconds);
// Waits the time. Nothing to dispatch here: the camera timer runs on its own thread.
uint32_t ulMessageLoopTimer(uint32_t milliseconds);

// value rounded to that many decimal places, halves away from zero (negative digits
// round to tens, hundreds, ...). Values too large to hold a fraction come back as they are.
double dMath_Round_Digits(double value, int32_t digits);

// UTF-16 to UTF-8; needed = bytes including the terminating zero. A short buffer fails
// with 0x5110002 and holds the text cut at a character boundary.
uint32_t ulUnicode_ToUtf8(const char16_t* text, char* buffer, uint32_t size, uint32_t* needed);

// CSV files: one row per line (CRLF written, LF also read), fields separated by ";" on
// writing; reading takes ";", tab or "," as the separator of each line (the first of
// them found in the line), and blanks on a line without any of them. Numbers are written
// with "." and the shortest exact digits; read with "." or, on lines separated by ";" or
// tab, ",". Blank lines and a leading UTF-8 byte-order mark are skipped.
using QVCSVHANDLE = void*;
// mode and flags are kept for the callers' sake; they change nothing. A reader holds its file
// open and reads the rows as the calls ask for them, one at a time, so a file of any size is
// read only as far as its caller goes; a FIFO, a device or a folder is refused without being
// opened. A line longer than 1 MiB or a failing read fails the call that reaches it, and every
// call after it, with 0x5100000 or 0x3300000 and a text naming the line and the file.
uint32_t ulFileCSV_OpenReadW(const char16_t* path, uint32_t mode, uint32_t flags, QVCSVHANDLE* h);
uint32_t ulFileCSV_OpenWriteW(const char16_t* path, uint32_t mode, uint32_t flags, QVCSVHANDLE* h);
// flag: nonzero while a field is left to read.
uint32_t ulFileCSV_IsString(QVCSVHANDLE h, uint32_t* flag);
// flag: nonzero when the next field is a number.
uint32_t ulFileCSV_IsDouble(QVCSVHANDLE h, uint32_t* flag);
// Reads count numbers from the fields that follow on the current row; with the row used
// up the reader moves to the next one. Fewer fields or a field that is no number fail
// with 0x5100000 and leave the position unchanged.
uint32_t ulFileCSV_ReadDoubleVector(QVCSVHANDLE h, uint32_t count, double* values);
// The line of the file (from 1) that holds the field the next read takes; 0 past the last
// field.
uint32_t ulFileCSV_GetLine(QVCSVHANDLE h, uint32_t* line);
// The text of the field the next read takes, without reading it ("" past the last field),
// cut to fit size bytes with its NUL.
uint32_t ulFileCSV_GetField(QVCSVHANDLE h, char* buffer, uint32_t size);
// Leaves the rest of the row last read from unread: the next read starts on the row after
// it. Nothing changes while nothing has been read from the current row.
uint32_t ulFileCSV_SkipRow(QVCSVHANDLE h);
// Writes count numbers as fields; endRow nonzero ends the row. reserved is kept for the
// callers' sake.
uint32_t ulFileCSV_WriteDoubleVector(QVCSVHANDLE h, uint32_t count, const double* values, uint32_t reserved,
                                     uint32_t endRow);
// A writer's file appears complete on closing (written to a temporary file and renamed).
uint32_t ulFileCSV_Close(QVCSVHANDLE* h);

// Small services of the utility library: dates as text, numbers as text, file names.
#pragma once

#include <cstdint>

// Date (days from 1899-12-30) as text with the tokens of TExactDateTime ("%y-%m-%d %h:%n:%s");
// "%D" stands for the date "%y-%m-%d" and "%T" for the time "%h:%n:%s".
// The text is cut to the buffer; 0 on success.
uint32_t ulDateTime_FormatStringA(double date, const char* format, char* buffer, uint32_t size);
uint32_t ulDateTime_FormatStringW(double date, const char16_t* format, char16_t* buffer, uint32_t size);

// A number through TFormatNumber(digits, decimalPlaces != 0); the text is cut to the buffer.
void vFormat_NumberToStringWithParamA(double value, int32_t digits, int32_t decimalPlaces,
                                      char* buffer, uint32_t size);

// Nonzero when a regular file of that name exists (links followed).
uint32_t ulFileWork_ExistFileA(const char* path);

// Parts of a file name, the bits of the wide call: 16 drive, 8 folder, 4 name, 2 extension
// (with its dot), joined in that order (28: folder and name without extension; Linux names
// have no drive). 0 on success; the buffer must hold the whole result.
uint32_t ulFileWork_SplitAndMergeA(const char* path, uint32_t mask, char* buffer, uint32_t size);

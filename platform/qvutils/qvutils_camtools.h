// Small helpers of the camera layer: step control of integration times, faulty-pixel
// correction and grey filters. Their files and keys are described in README.md.
#pragma once

#include <cstdint>

#include "qvutils_image.h"
#include "qvutils_ini.h"

// ---- step control: a value kept within a minimum and a maximum, with the steps to
// its next larger and smaller value. Modes: 0 no steps, 1 steps of factor added or
// taken away, 2 (default) steps by multiplying or dividing by factor.
using QVSTEPCONTROLHANDLE = void*;
// Reads "Mode", "Factor", "Minimum", "Maximum" of section (defaults 2, 1.5, 0.0001, 1000).
// A missing section fails with 0xA00000 "<file>:[<section>]", a bad setting with 0x5100000.
// The current value starts at the minimum.
uint32_t ulStepControl_CreateHandle(QVINIHANDLE ini, const char* section, QVSTEPCONTROLHANDLE* h);
uint32_t ulStepControl_DeleteHandle(QVSTEPCONTROLHANDLE* h);
uint32_t ulStepControl_GetMode(QVSTEPCONTROLHANDLE h, uint32_t* mode, double* factor);
// The current value becomes value clamped to minimum and maximum.
uint32_t ulStepControl_SetValue(QVSTEPCONTROLHANDLE h, double value, double* current);
// Null outputs are skipped; previous and next stay within minimum and maximum.
uint32_t ulStepControl_GetValue(QVSTEPCONTROLHANDLE h, double* current, double* previous, double* next, double* minimum,
                                double* maximum);

// ---- faulty-pixel correction: listed pixels get the mean of their valid neighbours
// (inside the image and not listed themselves); a pixel without one is left alone.
using QVFAULTYHANDLE = void*;
// The list of a pixel-list file (one "line;column" a row; "," and tab also read), or an
// empty list for a null or empty name. A row that is not two whole numbers fails with
// 0x5100000 and makes no handle.
uint32_t ulFaultyCorrection_CreateHandleW(const char16_t* fileName, QVFAULTYHANDLE* h);
uint32_t ulFaultyCorrection_DeleteHandle(QVFAULTYHANDLE* h);
uint32_t ulFaultyCorrection_AddPixel(QVFAULTYHANDLE h, int32_t line, int32_t column);
uint32_t ulFaultyCorrection_GetNumber(QVFAULTYHANDLE h, uint32_t* number);
// Corrects the listed pixels that lie in image (lines and columns in the image's
// numbering). algorithm 0: nothing; 1: mean of the eight neighbours; 2: mean of the four
// neighbours in the pixel's line and column; any other fails with 0x5100000. Integer
// pixels get the rounded mean, colour pixels a mean per component. The integration
// time and the reserved values are kept for the callers (one list serves every time).
uint32_t ulFaultyCorrection_CorrectIT(QVFAULTYHANDLE h, uint32_t algorithm, double integrationTime, uint32_t reserved1,
                                      uint32_t reserved2, QVIMAGEHANDLE image, uint32_t reserved3);

// ---- grey filters: named filters with a transmission factor, some of them in the beam.
using QVGREYFACTORHANDLE = void*;
constexpr int32_t kGreyFiltersInBeam = -1;
constexpr int32_t kGreyFiltersAll = -2;
// Reads "Number", "Name<i>" and "Factor<i>" (i from 0; factor default 1) and "Active"
// (indexes of the filters in the beam, separated by blanks) of section. A missing
// section fails with 0xA00000; a list without names, a factor not above 0 or an active
// index out of range with 0x5100000 (0x6100000 for no names).
uint32_t ulGreyFactor_CreateHandle(QVINIHANDLE ini, const char* section, QVGREYFACTORHANDLE* h);
uint32_t ulGreyFactor_DeleteHandle(QVGREYFACTORHANDLE* h);
// The filters in the beam from now on (each index below the number of filters).
uint32_t ulGreyFactor_SetActive(QVGREYFACTORHANDLE h, uint32_t count, const int32_t* entries);
// which: kGreyFiltersInBeam or kGreyFiltersAll; room: size of entries. count gets the
// number of indexes; more than room fails with 0x5100000 after writing room of them.
uint32_t ulGreyFactor_GetStatus(QVGREYFACTORHANDLE h, int32_t which, uint32_t reserved, uint32_t room, uint32_t* count,
                                int32_t* entries);
// what 0: the filter's name, 1: its factor as text; text needs 260 characters.
uint32_t ulGreyFactor_GetParameter(QVGREYFACTORHANDLE h, int32_t entry, uint32_t what, char16_t* text,
                                   uint32_t reserved);
// Product of the factors of the filters in the beam (1 with none).
uint32_t ulGreyFactor_GetFactor(QVGREYFACTORHANDLE h, double* factor);

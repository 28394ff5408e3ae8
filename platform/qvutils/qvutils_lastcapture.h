// Last-capture information of an image: what the camera layer knows about the capture
// that filled it. Each image has one record (ulImage_GetLastCapture), shared with its
// sub-images. Records may be filled in one thread and read in another.
//
// The record holds 25 fields, set and read in this order (T wide text of at most 259
// characters, U unsigned 32-bit, D double):
//   1 T camera number          2 T lens number           3 U image kind (6: camera image)
//   4 T measurement name       5 T grey filters          6 D grey-filter factor
//   7 T filter-wheel filter    8 D filter-wheel factor   9 T colour filter
//  10 D colour-filter factor  11 D integration time (s) 12 D effective integration time (s)
//  13 D record version (3.0)  14 D overloaded share (%)  15 D peak share (% of overload value)
//  16 D aperture              17 D date and time (days since 1899-12-30)
//  18 D sensor temperature    19 D camera temperature   20 D measuring distance (m)
//  21 U averaged images       22 T comment              23 D gain
//  24 D dark value            25 D zoom
// A new record has empty texts and zeros.
#pragma once

#include <cstdint>
#include <memory>

#include "qvutils_image.h"

// Room of every text output of ulLastCapture_GetInformations, in characters.
constexpr uint32_t kLastCaptureTextSize = 260;

// Sets the fields whose argument is not null and keeps the others. The record then
// counts as filled; a date and time also marks it as carrying its time. A text longer
// than 259 characters fails with 0x5100000 and changes nothing.
uint32_t ulLastCapture_SetInformations(
    QVLASTCAPTUREHANDLE h, const char16_t* cameraNumber, const char16_t* lensNumber, const uint32_t* imageKind,
    const char16_t* measurementName, const char16_t* greyFilters, const double* greyFactor, const char16_t* wheelFilter,
    const double* wheelFactor, const char16_t* colourFilter, const double* colourFactor, const double* integrationTime,
    const double* effectiveIntegrationTime, const double* recordVersion, const double* overloadedShare,
    const double* peakShare, const double* aperture, const double* dateTime, const double* sensorTemperature,
    const double* cameraTemperature, const double* distance, const uint32_t* averagedImages, const char16_t* comment,
    const double* gain, const double* darkValue, const double* zoom);

// Reads the record: filled (set since it was made or last marked changed), carries its
// time (the same for the date and time), the number of times it was set, then the 25
// fields. Null outputs are skipped; text outputs need kLastCaptureTextSize characters.
uint32_t ulLastCapture_GetInformations(QVLASTCAPTUREHANDLE h, uint32_t* filled, uint32_t* carriesTime,
                                       uint32_t* setCount, char16_t* cameraNumber, char16_t* lensNumber,
                                       uint32_t* imageKind, char16_t* measurementName, char16_t* greyFilters,
                                       double* greyFactor, char16_t* wheelFilter, double* wheelFactor,
                                       char16_t* colourFilter, double* colourFactor, double* integrationTime,
                                       double* effectiveIntegrationTime, double* recordVersion, double* overloadedShare,
                                       double* peakShare, double* aperture, double* dateTime, double* sensorTemperature,
                                       double* cameraTemperature, double* distance, uint32_t* averagedImages,
                                       char16_t* comment, double* gain, double* darkValue, double* zoom);

// The image has changed since the record was filled: it no longer counts as filled nor
// as carrying its time (the fields are kept), so a reader can wait for the next fill.
uint32_t ulLastCapture_Changed(QVLASTCAPTUREHANDLE h);

namespace qvutils {
struct TLastCapture;
// A new record, known to the ulLastCapture_ calls while it lives.
std::shared_ptr<TLastCapture> pNewLastCapture();
}  // namespace qvutils

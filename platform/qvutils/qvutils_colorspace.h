// Colour-space conversions of CIE RGB colours (scale 0..100, equal-energy white E =
// (100, 100, 100)). Triples cross as three floats, last component first: CIE RGB as B, G, R;
// XYZ as Z, Y, X; a space with luminance L and coordinates c1, c2 as (c2, c1, L).
//
// Space codes: 16 XYZ; 32 (Y, x, y); 64 (Y, u, v) CIE 1960; 128 (Y, u', v'); 256 CIE 1976
// (L*, u*, v*) and 1024 CIELAB (L*, a*, b*), both against the handle's reference white;
// 32768 (Y, r, g), the chromaticity of CIE RGB; 16384 (one way only): element 0 the correlated
// colour temperature in kelvin, element 1 Duv, element 2 Y.
// A chromaticity of a colour whose X + Y + Z is 0, or any non-finite component, is an error
// result, never NaN. Results: 0 for success, otherwise the registered error (code 0x5100000).
#pragma once

#include <cstdint>

#include "qvutils_image.h"  // ulColorSpace_Color_toCIERGB

using QVCOLORSPACEHANDLE = void*;

uint32_t ulColorSpace_CreateHandle(QVCOLORSPACEHANDLE* h);
uint32_t ulColorSpace_DeleteHandle(QVCOLORSPACEHANDLE* h);
// Reference white as a CIE RGB triple (B, G, R); null means E.
uint32_t ulColorSpace_SetDestination(QVCOLORSPACEHANDLE h, uint32_t spaceCode, const float* refWhite);
// CIE RGB (B, G, R) -> the destination space (reversed triple).
uint32_t ulColorSpace_Pixel_fromCIERGB(QVCOLORSPACEHANDLE h, const float* rgb, float* out);
// The destination space (reversed triple) -> CIE RGB (B, G, R). Code 16384 is refused.
uint32_t ulColorSpace_Pixel_toCIERGB(QVCOLORSPACEHANDLE h, const float* in, float* rgb);

// Standard illuminants as CIE RGB (B, G, R) at Y = 100: 0 A, 1 C, 2 D65, 3 D55, 4 D75, 5 E,
// 6 D50, 7 Planckian 1900 K, 8 Planckian 2360 K.
uint32_t ulColorSpace_StandardIlluminant(uint32_t index, float* rgb);

namespace qvutils {
constexpr uint32_t kStandardIlluminantCount = 9;
}

// Filling the integer plane of the image-ray page from the ray pixels the container
// library delivers (entry 0xa8).
#pragma once

#include <cstdint>

#include "TPlane.h"

namespace qvr {

// Sets plane[line k][column k] := value k for every pixel that lies inside the plane and
// returns how many did; pixels outside are skipped (the library's image area and the
// plane may disagree on a damaged container).
uint32_t ulFillRayPixels(Rastr::TPlane<int>& plane, uint32_t count, const int32_t* column, const int32_t* line,
                         const int32_t* value);

}  // namespace qvr

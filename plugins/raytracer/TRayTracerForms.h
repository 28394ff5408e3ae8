// The parameter forms of the ray tracers. Until a library carries forms, every tracer
// answers "no form".
#pragma once

#include <cstdint>

class TRayTracer;

namespace qvplugin {
int iShowRayTracerForm(TRayTracer& tracer, int32_t readOnly, int32_t* changed);
}

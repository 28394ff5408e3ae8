// The parameter form of a ray tracer: the library's own dialog over the host's window,
// or "no form" when the library is built without forms or the host has no widgets.
#pragma once

#include <cstdint>

class TRayTracer;

namespace qvplugin {
int iShowRayTracerForm(TRayTracer& tracer, int32_t readOnly, int32_t* changed);
}

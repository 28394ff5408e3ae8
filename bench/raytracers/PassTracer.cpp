// The frame's own pass-through tracer: the same exports, block loop and virtual call per
// ray as the real tracers, with nothing traced.
#include "TRayTracer.h"

TRayTracer& rRayTracerPlugin() {
  static TRayTracer tracer;
  return tracer;
}

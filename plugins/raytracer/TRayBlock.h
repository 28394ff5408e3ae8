// The tracers' per-ray arithmetic on four rays at once, in doubles: GCC/Clang vector types,
// two SSE2 halves in the default build and one AVX2 register in the clone made for CPUs
// that have it. Every lane performs exactly the IEEE operations of the ray-by-ray formula
// in the same order (no fused multiply-adds: the tracer libraries build with
// -ffp-contract=off), so a ray's result depends neither on the instruction set nor on its
// place in the block. Constants are broadcast, never added to a zero vector, so that a
// -0.0 stays -0.0.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "TRay.h"
#include "TRayTracer.h"

#if defined(__x86_64__) || defined(__i386__)
#define QVRAY_BLOCK_CLONES __attribute__((target_clones("default", "avx2")))
#else
#define QVRAY_BLOCK_CLONES
#endif
#define QVRAY_INLINE inline __attribute__((always_inline))

namespace qvray {

constexpr int kLanes = 4;
using vdouble = double __attribute__((vector_size(32)));
// The type a comparison of two vdouble gives: all bits set in a lane where it holds.
using vmask = decltype(vdouble{} < vdouble{});
using vfloat = float __attribute__((vector_size(16)));
using vint = int32_t __attribute__((vector_size(16)));

QVRAY_INLINE vdouble vBroadcast(double v) { return vdouble{v, v, v, v}; }
QVRAY_INLINE vdouble vSelect(vmask m, vdouble a, vdouble b) { return m ? a : b; }
// As std::fabs: the sign bit cleared.
QVRAY_INLINE vdouble vAbs(vdouble v) {
  constexpr int64_t kMagnitude = 0x7FFFFFFFFFFFFFFF;
  return reinterpret_cast<vdouble>(reinterpret_cast<vmask>(v) & vmask{kMagnitude, kMagnitude, kMagnitude, kMagnitude});
}
// Correctly rounded as std::sqrt, without its errno check (which would cost a branch per
// lane): two SSE2 halves, which the AVX2 clone encodes as VEX instructions.
QVRAY_INLINE vdouble vSqrt(vdouble v) {
#if defined(__SSE2__)
  const __m128d lo = _mm_sqrt_pd(_mm_set_pd(v[1], v[0])), hi = _mm_sqrt_pd(_mm_set_pd(v[3], v[2]));
  return vdouble{lo[0], lo[1], hi[0], hi[1]};
#else
  vdouble r;
  for (int k = 0; k < kLanes; ++k) r[k] = __builtin_sqrt(v[k]);
  return r;
#endif
}

// A block of rays as columns of doubles (the floats widened), padded with zero rays to
// whole groups of lanes.
struct TRayColumns {
  static constexpr int kSize = TRayTracer::kMaxBlockSize + kLanes;
  alignas(32) double x[kSize], y[kSize], z[kSize], dx[kSize], dy[kSize], dz[kSize];
  int32_t count = 0;

  void vLoad(const TRay* in, int32_t n) {
    count = n;
    for (int32_t i = 0; i < n; ++i) {
      x[i] = in[i].x;
      y[i] = in[i].y;
      z[i] = in[i].z;
      dx[i] = in[i].dx;
      dy[i] = in[i].dy;
      dz[i] = in[i].dz;
    }
    for (int32_t i = n; i < iPadded(); ++i) x[i] = y[i] = z[i] = dx[i] = dy[i] = dz[i] = 0;
  }
  int32_t iPadded() const { return (count + kLanes - 1) / kLanes * kLanes; }
};

QVRAY_INLINE vdouble vLoad(const double* p) {
  vdouble v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The start points of lanes i .. i + 3 (rounded to floats as the scalar code stores them)
// and whether each ray was accepted.
QVRAY_INLINE void vStore(TRayTracer::TTracedBlock& out, int32_t i, vdouble x, vdouble y, vdouble z, vmask ok) {
  const vfloat fx = __builtin_convertvector(x, vfloat), fy = __builtin_convertvector(y, vfloat),
               fz = __builtin_convertvector(z, vfloat);
  const vint fo = __builtin_convertvector(ok, vint);
  std::memcpy(&out.x[i], &fx, sizeof fx);
  std::memcpy(&out.y[i], &fy, sizeof fy);
  std::memcpy(&out.z[i], &fz, sizeof fz);
  std::memcpy(&out.ok[i], &fo, sizeof fo);
}

}  // namespace qvray

#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite; then builds the components
# that run threads with ThreadSanitizer and runs their tests again there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-Release}
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)

# The sanitizer builds keep line tables only (-g1): their reports name every frame's file and
# line, and the builds take a third less time than with full debug information.
# ThreadSanitizer at -O1, as its documentation advises (a fifth faster to compile than -O2, the
# tests as fast); AddressSanitizer's few short tests at -O0, which compiles in half the time.
tsan_opt="-O1 -g1 -DNDEBUG"
asan_opt="-O0 -g1 -DNDEBUG"

if [ "${RAYSMITH_SKIP_TSAN:-0}" != 1 ]; then
  tsan=${TSAN_BUILD_DIR:-$build-tsan}
  only=$(grep -v '^\s*#' "$root/scripts/tsan-components.txt" | grep -v '^\s*$' | paste -sd ';')
  # The thread-count variants only at 3: one conversion thread has no races to find.
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAYSMITH_SANITIZE=thread \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$tsan_opt" \
    -DRAYSMITH_BUILD_BENCH=OFF "-DRAYSMITH_ONLY=$only" -DRAYSMITH_TEST_THREADS=3
  # Only the test programs that start threads, and what they link, are built here.
  targets=$(grep -v '^\s*#' "$root/scripts/tsan-tests.txt" | grep -v '^\s*$' | paste -sd ' ')
  cmake --build "$tsan" -j "$jobs" --target $targets
  # Fuzz corpora are replayed by the main run; tests of programs not built here are skipped.
  # Each test runs once: the thread-count variants' tests as <test>/threads3 only, not again
  # at the machine's count of threads (the main run has both).
  (cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure -j "$jobs" --timeout 600 -E '(_fuzz_replay|_NOT_BUILT)$' -LE threads_default)
fi

# The open dialog's stress cases, the ray-tracer hosts and the decoding of hostile image items
# (label "asan") again under AddressSanitizer, in a small build of what they need.
if [ "${RAYSMITH_SKIP_ASAN:-0}" != 1 ]; then
  asan=${ASAN_BUILD_DIR:-$build-asan}
  cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAYSMITH_SANITIZE=address \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$asan_opt" \
    -DRAYSMITH_BUILD_BENCH=OFF \
    "-DRAYSMITH_ONLY=platform/qvexception;platform/qvbasics;platform/gyraglobalconfig;platform/qvmatrix;platform/qvutils;platform/qvrayfile;platform/registry;platform/vcl;Rastr;ray/container;data2lvk;QVRViewer/preview;platform/qvwidgets;ray/generator;QVRenderAPI;plugins;QVRViewer/items"
  cmake --build "$asan" -j "$jobs" --target qvrviewer_preview_stress_tests qvplugins_hosts_tests qvrviewer_imagecodec_tests
  (cd "$asan" && ASAN_OPTIONS="detect_leaks=0" ctest --output-on-failure -L asan --timeout 300)
fi

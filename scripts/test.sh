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

if [ "${RAYSMITH_SKIP_TSAN:-0}" != 1 ]; then
  tsan=${TSAN_BUILD_DIR:-$build-tsan}
  only=$(grep -v '^\s*#' "$root/scripts/tsan-components.txt" | grep -v '^\s*$' | paste -sd ';')
  cmake -S "$root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAYSMITH_SANITIZE=thread \
    -DRAYSMITH_BUILD_BENCH=OFF "-DRAYSMITH_ONLY=$only"
  cmake --build "$tsan" -j "$jobs"
  # Fuzz corpora are replayed by the main run; here only the thread tests count.
  (cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure -j "$jobs" --timeout 600 -E '_fuzz_replay$')
fi

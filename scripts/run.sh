#!/usr/bin/env bash
# Sets everything up, builds and starts the converter program Raysmith on the sample
# measurement (made in the user's state folder when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${BUILD_DIR:-$root/build}
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null  # keep the build folder's own settings
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target raysmith-sample Raysmith
demo="${XDG_STATE_HOME:-$HOME/.local/state}/Raysmith/demo"
if [ ! -f "$demo/sample.qvr" ] || [ ! -f "$demo/Raysmith.ini" ] || [ ! -f "$demo/Template.ini" ]; then
  "$build/bin/raysmith-sample" "$demo"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Raysmith needs a graphical desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "The sample measurement and its demo configuration lie in $demo:" >&2
  echo "  $demo/sample.qvr, $demo/Raysmith.ini" >&2
  echo "Start this command again from a desktop session (or under xvfb-run)." >&2
  exit 1
fi
export QV_CONFIG_FILE="$demo/Raysmith.ini"
exec "$build/bin/Raysmith" "$@"

#!/usr/bin/env bash
# Sets everything up, builds and starts the converter program Raysmith on the sample
# measurement (made in the user's state folder when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target raysmith-sample
demo="${XDG_STATE_HOME:-$HOME/.local/state}/Raysmith/demo"
if [ ! -f "$demo/sample.qvr" ] || [ ! -f "$demo/Raysmith.ini" ]; then
  "$build/bin/raysmith-sample" "$demo"
fi
if ! cmake --build "$build" --target Raysmith 2>/dev/null; then
  echo "The program Raysmith is not built yet: so far the project holds its libraries and their tests." >&2
  echo "The sample measurement and its demo configuration lie in $demo." >&2
  exit 1
fi
export QV_CONFIG_FILE="$demo/Raysmith.ini"
exec "$build/Rudaririd/Raysmith" "$@"

#!/usr/bin/env bash
# Sets everything up, builds and starts the converter program Raysmith on the sample
# measurement (made in the user's state folder when missing). `run.sh QVRViewer [-x]`
# starts the viewer on the same sample instead ("-x": expert mode).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=Raysmith
if [ "${1:-}" = "QVRViewer" ]; then
  program=QVRViewer
  shift
fi
bash "$root/scripts/setup.sh"
build=${BUILD_DIR:-$root/build}
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null  # keep the build folder's own settings
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# The program builds the plug-ins the demo names with it; the manuals go beside it.
cmake --build "$build" --target raysmith-sample "$program" raysmith_manual
demo="${XDG_STATE_HOME:-$HOME/.local/state}/Raysmith/demo"
# A demo of another version than the tool writes (one of before, or one whose writing stopped,
# states none) is written anew: it may lack what the system now offers on it.
version=$("$build/bin/raysmith-sample" --demo-version)
if [ ! -f "$demo/sample.qvr" ] || [ ! -f "$demo/Raysmith.ini" ] || [ ! -f "$demo/Template.ini" ] \
   || [ ! -f "$demo/qvrviewer.ini" ] || [ ! -f "$demo/Messprojekte/Lambert-Strahler/project.prj" ] \
   || [ ! -f "$demo/Kamera/Kamera.ini" ] || [ "$(cat "$demo/demo-version.txt" 2>/dev/null)" != "$version" ]; then
  "$build/bin/raysmith-sample" "$demo"
  # The viewer reads the same demo configuration under its own name.
  cp "$demo/Raysmith.ini" "$demo/qvrviewer.ini"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "$program needs a graphical desktop (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  echo "The sample measurement and its demo configuration lie in $demo:" >&2
  echo "  $demo/sample.qvr, $demo/Raysmith.ini, $demo/qvrviewer.ini, $demo/Messprojekte" >&2
  echo "Start this command again from a desktop session (or under xvfb-run)." >&2
  exit 1
fi
if [ "$program" = "QVRViewer" ]; then
  export QV_CONFIG_FILE="$demo/qvrviewer.ini"
  cd "$demo"  # the open dialog starts beside the sample
else
  export QV_CONFIG_FILE="$demo/Raysmith.ini"
fi
exec "$build/bin/$program" "$@"

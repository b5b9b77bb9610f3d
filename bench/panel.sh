#!/usr/bin/env bash
# The launcher window's two speeds on a real X server with a window manager, over the large generated file
# index of bench/typing.sh: from the "show" request to the panel painted with the keyboard in the field
# (50 opens), and from a key in the field to the repaint of the list.
# Usage: bench/panel.sh [FILES] [FOLDERS]     (default 1000000 files in 100000 folders)
# WORK=folder reuses a folder kept by an earlier run (KEEP=1 bench/panel.sh or KEEP=1 bench/typing.sh);
# otherwise bench/typing.sh generates the tree and builds the index first (and prints its own figures).
set -euo pipefail

files=${1:-1000000}
folders=${2:-100000}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench}
if [ ! -x "$build/bench/PanelBench" ] || [ ! -x "$build/bench/TypingBench" ] || [ ! -x "$build/tastlin" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTASTLIN_BENCH=ON -DTASTLIN_TESTS=OFF >/dev/null
  cmake --build "$build" -j6 >/dev/null
fi
if [ -n "${WORK:-}" ]; then
  work=$WORK
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tastlin-panel-bench-XXXXXX")
  [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
[ -d "$work/tree" ] || WORK=$work BUILD=$build "$here/bench/typing.sh" "$files" "$folders"

export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
export TASTLIN_INDEX_ROOTS=$work/tree QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

echo
echo "== launcher window under Xvfb with openbox (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  sleep 0.5
  "$@"' panel "$build/bench/PanelBench" --build-index "rechnung" "f bericht" "steuer" "f vertrag 20" 2>&1 |
  grep -v "^dbus-daemon"

#!/usr/bin/env bash
# From the main hot key, pressed with xdotool, to the launcher's panel mapped with the keyboard in it:
# PRESSES presses (default 30) in a desktop of its own (tests/desktop/session.sh: Xvfb, openbox and a
# private session bus), through the end-to-end suite's own harness in a seeded home. Prints the median and
# the 95th percentile. The time includes starting xdotool, as a key press from outside does.
# Usage: bench/hotkey-panel.sh [PRESSES]      (BUILD=folder picks the build; default build-release-tests)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-release-tests}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTASTLIN_TESTS=ON >/dev/null
cmake --build "$build" -j6 --target tastlin tastlin_desktop_tests >/dev/null
echo "== hot key to panel (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
TASTLIN_HOTKEY_PRESSES=${1:-30} "$here/tests/desktop/session.sh" \
  "$build/tests/tastlin_desktop_tests" --gtest_filter='HotKeyToPanel.*' 2>&1 |
  grep -E '^Hot key|^rofi|FAILED|Failure|Expected|Actual' || true

#!/usr/bin/env bash
# Per-keystroke latency and peak memory of the real program over a large generated file index.
# Usage: bench/typing.sh [FILES] [FOLDERS]     (default 1000000 files in 100000 folders)
# Builds build-bench (Release, -DTASTLIN_BENCH=ON) when needed, generates the tree and its index with the
# file-index benchmark program, then:
#   - TypingBench: per key, the time until the first list and until the file hits (median, p95);
#   - tastlin --type "f bericht" --ms 0 under /usr/bin/time -v: the process's peak resident memory.
# Everything happens in a temporary folder that is removed at the end (KEEP=1 keeps it; WORK=folder reuses
# a kept one without generating again).
set -euo pipefail

files=${1:-1000000}
folders=${2:-100000}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench}
index_bench=$build/bench/tastlin_file_index_bench
[ -x "$index_bench" ] || index_bench=$build/bench/FileIndexBench

if [ ! -x "$build/bench/TypingBench" ] || [ ! -x "$build/tastlin" ] || [ ! -x "$index_bench" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTASTLIN_BENCH=ON -DTASTLIN_TESTS=OFF >/dev/null
  cmake --build "$build" -j6 >/dev/null
  index_bench=$build/bench/tastlin_file_index_bench
  [ -x "$index_bench" ] || index_bench=$build/bench/FileIndexBench
fi

if [ -n "${WORK:-}" ]; then
  work=$WORK
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tastlin-typing-bench-XXXXXX")
  [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
fi
tree=$work/tree
if [ ! -f "$work/cache/Tastlin/index.sqlite" ]; then
  echo "== tree: $files files in about $folders folders under $work"
  "$index_bench" generate "$tree" "$files" "$folders"
  echo "== index (figures of the file-index benchmark)"
  "$index_bench" measure "$tree" "$work/cache"
fi

# A fresh home of its own: no desktop entries or recent documents of the machine's user, the index above.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
export TASTLIN_INDEX_ROOTS=$tree QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

echo
echo "== per keystroke (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
"$build/bench/TypingBench" "f bericht" "f rechnung" "f notizen" "f vertrag 20" "bericht" "steuer"

echo
echo "== tastlin --type \"f bericht\" --ms 0"
/usr/bin/time -v "$build/tastlin" --type "f bericht" --ms 0 >"$work/type.txt" 2>"$work/time.txt" || true
tail -3 "$work/type.txt"
awk -F': ' '/Maximum resident set size/ {printf "peak resident memory: %.1f MB\n", $2 / 1024}
            /Elapsed \(wall clock\)/ {print "wall clock: " $2}' "$work/time.txt"

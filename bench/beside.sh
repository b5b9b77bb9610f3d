#!/usr/bin/env bash
# `tastlin --paths WORD` as whole processes over one synthetic tree, alone and beside a running Tastlin
# (under Xvfb and a private session bus), each run paired with `plocate -l 400 WORD` in the same loop; and
# beside it, runs started 0–50 ms after a new file was made, with how many of them printed it.
# Usage: bench/beside.sh [FILES] [FOLDERS]     (default 1100000 files in 100000 folders)
# TREE=folder reuses (or generates once into) a kept tree; WORD=… the word (default rechnung); RUNS=20.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench}
runs=${RUNS:-20}
word=${WORD:-rechnung}

ms() { echo "($(date +%s%N) - $1) / 1000000" | bc -l; }
stats() { sort -n | awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; p=a[int(NR*0.95+0.999)]; printf "median %.1f ms  p95 %.1f ms", m, p}'; }

# The same command line, timed against plocate in turns; the figures go to $1-ours.txt and $1-plocate.txt.
paired() {
  : > "$1-ours.txt"; : > "$1-plocate.txt"
  for _ in $(seq "$runs"); do
    t=$(date +%s%N); "$build/tastlin" --paths "$word" > /dev/null 2>&1 || true; ms "$t" >> "$1-ours.txt"
    t=$(date +%s%N); plocate -d "$work/plocate.db" -i -b -l 400 "$word" > /dev/null || true; ms "$t" >> "$1-plocate.txt"
  done
  echo "tastlin --paths $word: $(stats < "$1-ours.txt")"
  echo "plocate -l 400 $word:  $(stats < "$1-plocate.txt")"
}

if [ "${1:-}" = --inside ]; then
  # In the session: the program runs; it answers once its index is loaded and watched.
  "$build/tastlin" > "$work/running.log" 2>&1 &
  running=$!
  for _ in $(seq 600); do
    out=$(dbus-send --session --print-reply --dest=de.korlumenwerk.Tastlin /de/korlumenwerk/Tastlin \
      de.korlumenwerk.Tastlin.ask string:paths "string:$word" string: int64:0 2>/dev/null || true)
    case $out in *"$tree"*) break ;; esac
    sleep 0.1
  done
  echo
  echo "== beside a running Tastlin (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
  paired "$work/beside"
  folder=$(find "$tree" -mindepth 3 -maxdepth 3 -type d -print -quit)
  : > "$work/fresh.txt"
  found=0
  for i in $(seq "$runs"); do
    name=frisch-$i-$$.txt
    : > "$folder/$name"
    sleep "0.0$(printf '%02d' $((RANDOM % 50)))"
    t=$(date +%s%N)
    if "$build/tastlin" --paths "frisch-$i-$$" 2>/dev/null | grep -q "$name"; then found=$((found + 1)); fi
    ms "$t" >> "$work/fresh.txt"
    rm -f "$folder/$name"
  done
  echo "right after a change (0–50 ms): $(stats < "$work/fresh.txt"), found $found of $runs"
  kill "$running"
  wait "$running" || true
  exit 0
fi

files=${1:-1100000}
folders=${2:-100000}
if [ ! -x "$build/bench/FileIndexBench" ] || [ ! -x "$build/tastlin" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTASTLIN_BENCH=ON -DTASTLIN_TESTS=OFF >/dev/null
  cmake --build "$build" -j6 --target FileIndexBench tastlin >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tastlin-beside-bench-XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
tree=${TREE:-$work/tree}
if [ ! -d "$tree" ]; then "$build/bench/FileIndexBench" generate "$tree" "$files" "$folders"; fi
find "$tree" > /dev/null

export work tree build runs word
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
export TASTLIN_INDEX_ROOTS=$tree QT_QPA_PLATFORM=offscreen
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

echo "== tree: $tree ($(find "$tree" | wc -l) entries)"
"$build/tastlin" --paths zzqqxx-nothing > /dev/null 2>&1 || true # builds the index
updatedb_cmd=$(command -v updatedb.plocate || command -v updatedb)
"$updatedb_cmd" -l 0 -U "$tree" -o "$work/plocate.db" --prunepaths "" --prunenames "" --prunefs ""
echo
echo "== alone (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
paired "$work/alone"

QT_QPA_PLATFORM=xcb dbus-run-session -- xvfb-run -a "$0" --inside 2>&1 | grep -v "^dbus-daemon" || true

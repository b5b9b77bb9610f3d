#!/usr/bin/env bash
# Per-keystroke latency and peak memory of the real program over a large generated file index.
# Usage: bench/typing.sh [FILES] [FOLDERS]     (default 1000000 files in 100000 folders)
# Builds build-bench (Release, -DTASTLIN_BENCH=ON) when needed, generates the tree (with the file-index
# benchmark program when it is built, else with a small generator of its own), lets TypingBench build the
# index (time and size reported), then:
#   - TypingBench: per key, the time until the first list and until the file hits (median, p95);
#   - tastlin --type "f bericht" --ms 0 under /usr/bin/time -v: the process's peak resident memory.
# Everything happens in a temporary folder that is removed at the end (KEEP=1 keeps it; WORK=folder reuses
# a kept one without generating again).
set -euo pipefail

files=${1:-1000000}
folders=${2:-100000}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench}
if [ ! -x "$build/bench/TypingBench" ] || [ ! -x "$build/tastlin" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTASTLIN_BENCH=ON -DTASTLIN_TESTS=OFF >/dev/null
  cmake --build "$build" -j6 >/dev/null
fi
index_bench=
for candidate in "$build/bench/FileIndexBench"; do
  [ -x "$candidate" ] && index_bench=$candidate && break
done

if [ -n "${WORK:-}" ]; then
  work=$WORK
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/tastlin-typing-bench-XXXXXX")
  [ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
fi
tree=$work/tree
if [ ! -d "$tree" ]; then
  echo "== tree: $files files in about $folders folders under $work"
  if [ -n "$index_bench" ]; then
    "$index_bench" generate "$tree" "$files" "$folders"
  else
    python3 - "$tree" "$files" "$folders" <<'PY'
import os, random, sys
root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
words = ("rechnung vertrag angebot bericht protokoll notizen entwurf kalender urlaub steuer miete projekt "
         "planung budget foto skizze liste kunde auftrag mahnung quittung beleg antrag bescheid zeugnis "
         "bewerbung tabelle umsatz bilanz lager bestellung export archiv sicherung vorlage brief termin agenda "
         "report invoice draft summary design logo banner video musik album scan kopie final test demo muster "
         "modell daten server config readme handbuch anleitung vortrag seminar klausur garten haus reise").split()
exts = "pdf txt md docx odt xlsx ods pptx jpg png mp3 mp4 zip cpp h json csv".split()
rng = random.Random(7)
per_folder = max(1, files // max(1, folders))
made = 0
f = 0
while made < files:
    folder = os.path.join(root, f"{rng.choice(words)}-{f // 100}", f"{rng.choice(words)} {f // 10}",
                          f"{rng.choice(words)}_{f}")
    os.makedirs(folder, exist_ok=True)
    for i in range(min(per_folder, files - made)):
        name = f"{rng.choice(words)}-{rng.choice(words)}-{made}.{rng.choice(exts)}"
        open(os.path.join(folder, name), "w").close()
        made += 1
    f += 1
print(f"generated {made} files in {f} folders")
PY
  fi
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
"$build/bench/TypingBench" --build-index "f bericht" "f rechnung" "f notizen" "f vertrag 20" "bericht" "steuer"

echo
echo "== tastlin --type \"f bericht\" --ms 0"
/usr/bin/time -v "$build/tastlin" --type "f bericht" --ms 0 >"$work/type.txt" 2>"$work/time.txt" || true
tail -3 "$work/type.txt"
awk -F': ' '/Maximum resident set size/ {printf "peak resident memory: %.1f MB\n", $2 / 1024}
            /Elapsed \(wall clock\)/ {print "wall clock: " $2}' "$work/time.txt"

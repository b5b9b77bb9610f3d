#!/usr/bin/env bash
# Benchmarks the file index against plocate and find over one synthetic tree.
# Usage: bench/file-index.sh [FILES] [FOLDERS]     (default 1000000 files in 100000 folders)
# Builds the benchmark in build-bench (Release, -DTASTLIN_BENCH=ON) when needed. plocate is optional
# (apt-get install plocate); without it those rows are skipped. Everything happens in a temporary folder
# that is removed at the end (KEEP=1 keeps it). TREE=FOLDER reuses (or generates once into) a tree kept
# outside that folder, which saves the generation on repeated runs.
set -euo pipefail

files=${1:-1000000}
folders=${2:-100000}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench}
bench=$build/bench/FileIndexBench

if [ ! -x "$bench" ] || [ ! -x "$build/tastlin" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTASTLIN_BENCH=ON -DTASTLIN_TESTS=OFF >/dev/null
  cmake --build "$build" -j6 --target FileIndexBench tastlin >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tastlin-index-bench-XXXXXX")
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$work"' EXIT
tree=${TREE:-$work/tree}
echo "== tree: $files files in about $folders folders at $tree (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
if [ -n "${TREE:-}" ] && [ -d "$TREE" ]; then
  echo "reusing the existing tree"
else
  start=$(date +%s.%N)
  "$bench" generate "$tree" "$files" "$folders"
  echo "generated in $(echo "$(date +%s.%N) - $start" | bc) s"
fi
# Warm cache for every contender: read the tree once.
find "$tree" >/dev/null

echo
echo "== Tastlin file index (in-process figures)"
"$bench" measure "$tree" "$work/cache" | tee "$work/ours.txt"
db=$work/cache/Tastlin/index.sqlite
entries=$(awk '/^entries:/ {print $2}' "$work/ours.txt")
if command -v sqlite3 >/dev/null; then
  sqlite3 "$db" "PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
  total=$(sqlite3 "$db" "SELECT SUM(pgsize) FROM dbstat;")
  texts=$(sqlite3 "$db" "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'contents%';")
  echo "database split: $(( (total - texts) / entries )) bytes per entry without contents, text index $(( texts / 1048576 )) MB"
fi
snapshot=$db.names
[ -f "$snapshot" ] && echo "name snapshot: $(( $(stat -c %s "$snapshot") / entries )) bytes per entry"

echo
echo "== first query of a fresh process on the existing index"
for w in $(head -3 "$work/cache/words.txt"); do "$bench" first-query "$tree" "$work/cache" "$w"; done

ms() { echo "($(date +%s%N) - $1) / 1000000" | bc -l; }
stats() { sort -n | awk '{a[NR]=$1} END {m=a[int((NR+1)/2)]; p=a[int(NR*0.95+0.999)]; printf "median %.2f ms  p95 %.2f ms", m, p}'; }
words=$(cat "$work/cache/words.txt")

if command -v updatedb.plocate >/dev/null || command -v plocate >/dev/null; then
  echo
  echo "== plocate"
  updatedb_cmd=$(command -v updatedb.plocate || command -v updatedb)
  t=$(date +%s%N)
  # The system's prune lists (they name /tmp) must not apply to the tree.
  "$updatedb_cmd" -l 0 -U "$tree" -o "$work/plocate.db" --prunepaths "" --prunenames "" --prunefs ""
  build_ms=$(ms "$t")
  printf "build: %.0f ms = %.0f entries/s, %d bytes per entry\n" "$build_ms" "$(echo "$entries / ($build_ms / 1000)" | bc -l)" \
    "$(( $(stat -c %s "$work/plocate.db") / entries ))"
  for limit in 400 0; do
    : > "$work/plocate-$limit.txt"
    for w in $words; do
      t=$(date +%s%N)
      if [ "$limit" = 0 ]; then plocate -d "$work/plocate.db" -i -b "$w" > /dev/null || true
      else plocate -d "$work/plocate.db" -i -b -l "$limit" "$w" > /dev/null || true; fi
      ms "$t" >> "$work/plocate-$limit.txt"
    done
  done
  echo "name query, first 400 hits: $(stats < "$work/plocate-400.txt")  (a process per query)"
  echo "name query, every hit:      $(stats < "$work/plocate-0.txt")"
fi

echo
echo "== refresh of an unchanged index (what every one-shot command line does first)"
"$bench" refresh "$tree" "$work/cache"

# Whole processes, a command line per query, as a user runs them.
run_paths() {
  env HOME="$work/home" XDG_CACHE_HOME="$work/whole" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CONFIG_HOME="$work/home/.config" TASTLIN_INDEX_ROOTS="$tree" QT_QPA_PLATFORM=offscreen \
    "$build/tastlin" --paths "$1"
}
word=$(head -1 "$work/cache/words.txt")
echo
echo "== whole process: tastlin --paths $word (400 hits)"
mkdir -p "$work/home"
t=$(date +%s%N); run_paths "$word" > /dev/null 2> "$work/first.err"
printf "first run on a fresh home (builds the index, answers with every match): %.0f ms\n" "$(ms "$t")"
: > "$work/whole.txt"
for i in 1 2 3 4 5 6 7 8 9; do t=$(date +%s%N); run_paths "$word" > /dev/null 2>&1; ms "$t" >> "$work/whole.txt"; done
echo "unchanged index: $(stats < "$work/whole.txt")"
new=$(find "$tree" -mindepth 2 -maxdepth 2 -type d -print -quit)/frisch-$$.txt
touch "$new"
t=$(date +%s%N); found=$(run_paths "frisch-$$" | wc -l)
printf "a file added a moment ago: %.0f ms (%d found)\n" "$(ms "$t")" "$found"
rm -f "$new"
if [ -f "$work/plocate.db" ]; then
  : > "$work/plocate-whole.txt"
  for i in 1 2 3 4 5 6 7 8 9; do
    t=$(date +%s%N); plocate -d "$work/plocate.db" -i -b -l 400 "$word" > /dev/null || true; ms "$t" >> "$work/plocate-whole.txt"
  done
  echo "plocate -l 400 (index built beforehand by updatedb): $(stats < "$work/plocate-whole.txt")"
fi

echo
echo "== find -iname (no index)"
: > "$work/find.txt"
for w in $(echo "$words" | head -5); do
  t=$(date +%s%N)
  find "$tree" -iname "*$w*" > /dev/null
  ms "$t" >> "$work/find.txt"
done
echo "name query: $(stats < "$work/find.txt")  (5 words)"

echo
echo "== ratios (median name query with every match)"
ours=$(awk '/^name:/ {print $3}' "$work/ours.txt")
findm=$(stats < "$work/find.txt" | awk '{print $2}')
printf "find -iname / Tastlin: %.0f×\n" "$(echo "$findm / $ours" | bc -l)"
if [ -f "$work/plocate-0.txt" ]; then
  pl=$(stats < "$work/plocate-0.txt" | awk '{print $2}')
  pl400=$(stats < "$work/plocate-400.txt" | awk '{print $2}')
  printf "plocate (every hit) / Tastlin: %.1f×   plocate (400 hits) / Tastlin: %.1f×\n" \
    "$(echo "$pl / $ours" | bc -l)" "$(echo "$pl400 / $ours" | bc -l)"
fi

#!/usr/bin/env bash
# Memory of the running program as it is used: resident and anonymous memory (from /proc/PID/smaps_rollup)
# of the idle program over a large file index, fresh after its self-test, 60 s after typed searches and
# 60 s after a file change, then again after more rounds of both (flat means it does not grow with use).
# The searches reach the running program as a user's would: "tastlin --show TEXT" opens its panel with the
# text, which searches every source, the file index among them.
# Usage: TREE=folder bench/memory.sh [SEARCHES] [ROUNDS]      (default 50 searches, 3 rounds)
#   TREE     the tree to index (bench/file-index.sh generates one; TREE=/tmp/tree1m keeps it)
#   SETTLE   seconds to wait before each probe (default 60)
# Build: a Release build in build-bench (BUILD=folder for another).
set -euo pipefail
searches=${1:-50}
rounds=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-bench}
tree=${TREE:?TREE=folder names the tree to index}
settle=${SETTLE:-60}
work=$(mktemp -d "${TMPDIR:-/tmp}/tastlin-memory-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/cache"
chmod 700 "$work/run"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
export TASTLIN=$build/tastlin WORK=$work BENCH=$here/bench TREE=$tree SEARCHES=$searches ROUNDS=$rounds SETTLE=$settle
# The application folders are indexed too, as without TASTLIN_INDEX_ROOTS: the self-test expects to find
# programs, and only a passed self-test counts.
mkdir -p "$XDG_DATA_HOME/applications"
export TASTLIN_INDEX_ROOTS=$XDG_DATA_HOME/applications:/usr/share/applications:$tree
echo "== memory of the running program over $tree (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
# The index is built first by a command line, as a user's first search would.
QT_QPA_PLATFORM=offscreen "$TASTLIN" --paths "zzqqxx-nothing" >/dev/null 2>&1 || true
cat >"$work/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
"$TASTLIN" 2>"$WORK/err.txt" &
pid=$!
"$BENCH/await-selftest.sh" "$WORK/err.txt" $pid 120
probe() {
  awk -v what="$1" '/^Rss:/ {rss=$2} /^Anonymous:/ {anon=$2}
    END {printf "%-34s resident %4d MB   anonymous %4d MB   file pages %4d MB\n", what, rss/1024, anon/1024, (rss-anon)/1024}' \
    "/proc/$pid/smaps_rollup"
}
sleep 3
probe "fresh, after the self-test:"
words=(rechnung bericht steuer vertrag foto notiz album arbeit urlaub projekt a b r s e 20 f konto brief plan)
folder=$(find "$TREE" -mindepth 2 -maxdepth 2 -type d -print -quit)
for round in $(seq 1 "$ROUNDS"); do
  for i in $(seq 1 "$SEARCHES"); do
    "$TASTLIN" --show "${words[$(( (i + round) % ${#words[@]} ))]}$([ $((i % 3)) = 0 ] && echo " $i")" >/dev/null 2>&1 || true
    sleep 0.3
  done
  "$TASTLIN" --show "" >/dev/null 2>&1 || true
  sleep "$SETTLE"
  probe "round $round, $SEARCHES searches + ${SETTLE} s:"
  for i in 1 2 3; do echo x >"$folder/speicherprobe-$round-$i.txt"; done
  rm -f "$folder/speicherprobe-$((round - 1))-"*.txt
  sleep "$SETTLE"
  probe "round $round, a change + ${SETTLE} s:"
done
rm -f "$folder/speicherprobe-"*.txt
kill $pid; wait $pid 2>/dev/null || true
INNER
chmod +x "$work/inner.sh"
unset QT_QPA_PLATFORM
dbus-run-session -- xvfb-run -a -s "-screen 0 1920x1080x24" "$work/inner.sh" 2>&1 | grep -v "^dbus-daemon"
echo "targets: resident <= 120 MB, anonymous <= 48 MB, flat (+-5 %) from round to round"

#!/usr/bin/env bash
# Start-up of the program as a user starts it: time from the start to the first answered request (hot
# keys registered and the tray icon made before it), median of RUNS starts, and the resident memory of the
# idle program once its self-test has reported. Runs under its own X server (xvfb-run -a).
# Usage: bench/launch.sh [RUNS]     INDEX_CACHE=folder  a kept XDG_CACHE_HOME with a built index
#                                   INDEX_ROOTS=folder  the tree that index covers
# Build: a Release build in build-rel (BUILD=folder for another).
set -euo pipefail
runs=${1:-7}
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build-rel}
work=$(mktemp -d "${TMPDIR:-/tmp}/tastlin-launch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/cache"
chmod 700 "$work/run"
[ -n "${INDEX_CACHE:-}" ] && cp -a "$INDEX_CACHE/." "$work/cache/"
cat >"$work/one.sh" <<'ONE'
#!/usr/bin/env bash
# One start inside the X server: prints "ms rss_kb anonymous_kb".
set -euo pipefail
dump="$XDG_DATA_HOME/Tastlin/liststate.txt"
rm -f "$dump"
start=$(date +%s%N)
"$TASTLIN" 2>"$WORK/err.txt" &
pid=$!
# Ready is when the program first answers a request: a state dump asked for as soon as it holds its bus
# name is written on the first turn of its event loop, after the start (hot keys, tray icon) is done.
# dbus-send asks, as "tastlin --dumpstate" would, without the start of a second program in between.
name=de.korlumenwerk.Tastlin
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$name" 2>/dev/null | grep -q true; do sleep 0.002; done
dbus-send --session --type=signal "/${name//.//}" "$name.dumpState"
while [ ! -s "$dump" ]; do sleep 0.002; done
ready=$(stat -c %.9Y "$dump" | tr -d .)
"$BENCH/await-selftest.sh" "$WORK/err.txt" $pid 60
sleep 3
rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
anon=$(awk '/RssAnon/ {print $2}' /proc/$pid/status)
kill $pid; wait $pid 2>/dev/null || true
echo "$(( (ready - start) / 1000000 )) $rss $anon"
ONE
chmod +x "$work/one.sh"
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_STATE_HOME=$work/home/.local/state XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
export TASTLIN=$build/tastlin WORK=$work BENCH=$here/bench
[ -n "${INDEX_ROOTS:-}" ] && export TASTLIN_INDEX_ROOTS=$INDEX_ROOTS
unset QT_QPA_PLATFORM
for i in $(seq 1 "$runs"); do
  if ! dbus-run-session -- xvfb-run -a "$work/one.sh" >>"$work/results.txt" 2>"$work/run-err.txt"; then
    grep -v "^dbus-daemon" "$work/run-err.txt" >&2
    echo "start $i measured nothing: the self-test did not pass" >&2
    exit 1
  fi
done
ms=$(cut -d' ' -f1 "$work/results.txt" | sort -n)
rss=$(cut -d' ' -f2 "$work/results.txt" | sort -n)
anon=$(cut -d' ' -f3 "$work/results.txt" | sort -n)
n=$(wc -l <"$work/results.txt")
mid=$(( (n + 1) / 2 ))
echo "start to the first answered request: median $(echo "$ms" | sed -n "${mid}p") ms" \
     "(min $(echo "$ms" | head -1), max $(echo "$ms" | tail -1), $n starts)"
echo "idle resident memory after the self-test: median $(( $(echo "$rss" | sed -n "${mid}p") / 1024 )) MB," \
     "of it anonymous (the process's own) $(( $(echo "$anon" | sed -n "${mid}p") / 1024 )) MB;" \
     "the rest are mapped pages (the index's name snapshot among them), shared with the page cache"

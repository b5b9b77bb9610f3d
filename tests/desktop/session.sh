#!/bin/sh
# Runs a command in a small desktop of its own, as the end-to-end tests need it: a private session bus,
# an X server (xvfb-run -a picks a free display number) and the openbox window manager with the
# configuration beside this script, which binds no key (openbox's stock one takes Alt+Space). The window
# manager is up before the command starts, and ends with it.
# Usage: tests/desktop/session.sh command [arguments…]
here=$(cd "$(dirname "$0")" && pwd)
# xvfb-run -a takes the first free number from its start on; sessions started at the same moment (test
# runs side by side) would all race for the same one, so each starts its search somewhere else.
start=$(( $$ % 4000 + 100 ))
exec dbus-run-session -- xvfb-run -a -n "$start" -s "-screen 0 1280x1024x24" sh -c '
  managerLog=$(mktemp)
  openbox --sm-disable --config-file "$0/openbox-rc.xml" >"$managerLog" 2>&1 &
  manager=$!
  # A loaded machine can take its time starting it: up to a minute, and a clear word if it never comes.
  # One that ended on the way (it gave up on the new display) is started again.
  i=0
  while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if [ $i -ge 1200 ]; then
      echo "session.sh: openbox did not come up within a minute on $DISPLAY:" >&2
      cat "$managerLog" >&2
      kill $manager 2>/dev/null
      rm -f "$managerLog"
      exit 1
    fi
    if ! kill -0 $manager 2>/dev/null; then
      openbox --sm-disable --config-file "$0/openbox-rc.xml" >>"$managerLog" 2>&1 &
      manager=$!
    fi
    sleep 0.05; i=$((i + 1))
  done
  rm -f "$managerLog"
  # The process of the window manager, for a case that makes it slow (no apostrophes in this script).
  env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb TASTLIN_TEST_WM_PID=$manager "$@"
  status=$?
  kill $manager 2>/dev/null
  exit $status' "$here" "$@"

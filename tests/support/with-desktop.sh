#!/bin/sh
# Runs a test program in a small desktop of its own: a private session bus, an X server (xvfb-run -a
# picks a free display number) and the openbox window manager, which is up before the test starts.
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  openbox --sm-disable >/dev/null 2>&1 &
  manager=$!
  # A loaded machine can take its time starting it: up to a minute, and a clear word if it never comes.
  i=0
  while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if [ $i -ge 1200 ]; then
      echo "with-desktop: openbox did not come up within a minute" >&2
      kill $manager 2>/dev/null
      exit 1
    fi
    sleep 0.05; i=$((i + 1))
  done
  env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb "$@"
  status=$?
  kill $manager 2>/dev/null
  exit $status' with-desktop "$@"

#!/bin/sh
# Runs a test program under its own X server; -a picks a free display number.
exec xvfb-run -a -s "-screen 0 1280x1024x24" env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb "$@"

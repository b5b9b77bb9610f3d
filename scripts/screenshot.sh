#!/usr/bin/env bash
# Takes pictures of Tastlin's windows as a user would see them: the built program runs in a temporary,
# seeded home under its own X server (xvfb-run -a) with a window manager (openbox) and a session bus of
# its own (tests/desktop/session.sh); the pictures are PNG files of the whole screen in the folder named by
# the first argument, and panel.png the panel alone. A window that cannot be shown yet is named on stderr.
# Usage: scripts/screenshot.sh [folder]       (default: ./screenshots)
#   TASTLIN=path/to/tastlin picks the program (default: the newest of build-release, build-test, build)
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(mkdir -p "${1:-screenshots}" && cd "${1:-screenshots}" && pwd)"

program="${TASTLIN:-}"
if [ -z "$program" ]; then
  program=$(ls -t build-release/tastlin build-test/tastlin build/tastlin 2>/dev/null | head -1 || true)
fi
[ -x "$program" ] || { echo "Kein gebautes Programm gefunden (TASTLIN=… oder erst bauen)." >&2; exit 2; }
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
for tool in xvfb-run openbox dbus-run-session xdotool maim; do
  command -v "$tool" >/dev/null || { echo "$tool fehlt: bash scripts/deps.sh test" >&2; exit 2; }
done

root=$(mktemp -d "${TMPDIR:-/tmp}/tastlin-shot-XXXXXX")
trap 'rm -rf "$root"' EXIT
home="$root/home"
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$root/run" \
  XDG_CONFIG_DIRS="$root/etc/xdg"
# The icon theme and the MIME database stay visible; the desktop's own applications do not.
export XDG_DATA_DIRS="$root/share:/usr/share"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A home that looks lived in.
seed() { mkdir -p "$(dirname "$home/$1")"; printf '%s\n' "${2:-Inhalt}" >"$home/$1"; touch -d "${3:-2 days ago}" "$home/$1"; }
seed "Dokumente/Rechnungen/Rechnung 2026-11 Stadtwerke.pdf" "" "3 days ago"
seed "Dokumente/Rechnungen/Rechnung 2026-10 Stadtwerke.pdf" "" "40 days ago"
seed "Dokumente/Rechnungen/Rechnung Zahnarzt.pdf" "" "9 days ago"
seed "Dokumente/Steuer/Rechnungen 2025.ods" "" "200 days ago"
seed "Dokumente/Wohnung/Rechnung Handwerker.odt" "" "1 day ago"
seed "Downloads/rechnung-4711.pdf" "" "5 hours ago"
seed "Downloads/Rechnung_Fahrrad.png" "" "20 days ago"
seed "Projekte/rechnungslauf/rechnung.py" "print('rechnung')" "2 days ago"
seed "Projekte/rechnungslauf/README.md" "# Rechnungslauf" "2 days ago"
mkdir -p "$home/Dokumente/Rechnungen/Belege" "$home/Bilder/Urlaub"
seed "Bilder/Urlaub/Strand.jpg" "" "100 days ago"
apps="$root/share/applications"
mkdir -p "$apps"
entry() { printf '[Desktop Entry]\nType=Application\nName=%s\nExec=/bin/true\nIcon=%s\n' "$2" "$3" >"$apps/$1.desktop"; }
entry org.gnome.Calculator Rechner accessories-calculator
entry org.gnome.TextEditor Texteditor accessories-text-editor
entry org.gnome.Nautilus Dateien system-file-manager
entry rechnungsprogramm "Rechnungsprogramm" x-office-spreadsheet

# The file index is built once before the window opens, as it would be after a day of use.
"$program" --search "rechnung" --mode f >/dev/null 2>&1 || true

cat >"$root/session.sh" <<SESSION
set -u
"$program" >"$root/tastlin.log" 2>&1 &
pid=\$!
# Waits until the running program's state dump shows the line, at most 10 s.
state() {
  for i in \$(seq 1 100); do
    "$program" --dumpstate 2>/dev/null | grep -q -- "\$1" && return 0
    sleep 0.1
  done
  return 1
}
# The pointer stays out of the pictures.
eval "\$(xdotool getdisplaygeometry --shell)" && xdotool mousemove "\$WIDTH" "\$HEIGHT"
state "Zeilenhoehe" || { echo "Tastlin antwortet nicht:" >&2; cat "$root/tastlin.log" >&2; exit 1; }
show() {
  "$program" --show "\$1" >/dev/null 2>&1
  state "Panel sichtbar/Key:  true / true"
}
# Icons and the list are painted a moment after the state says the panel is open.
shot() {
  sleep 0.5
  maim "\$1" && echo "\$1"
}
# The panel alone with a margin of desktop around it, for the README.
panelShot() {
  sleep 0.5
  eval "\$(xdotool getactivewindow getwindowgeometry --shell)"
  maim -g "\$((WIDTH + 80))x\$((HEIGHT + 80))+\$((X - 40))+\$((Y - 40))" "\$1" && echo "\$1"
}
missing() { echo "nicht aufgenommen: \$1" >&2; }

show "f rechnung" && state "Treffer gesamt:      [1-9]" && shot "$out/panel-dateien.png" && panelShot "$out/panel.png"
show "" && shot "$out/panel-leer.png"
show "a te" && state "Treffer gesamt:      [1-9]" && shot "$out/panel-programme.png"
# The preview of the selected file beside the panel (Strg+Y).
show "f rechnung" && state "Treffer gesamt:      [1-9]" && xdotool key ctrl+y && shot "$out/panel-vorschau.png"
xdotool key Escape
# The action menu (Strg+L) over the selected file, in the files mode: a window of its own over the panel.
# The number of the program's windows on the screen.
windows() { xdotool search --onlyvisible --pid "\$pid" 2>/dev/null | wc -l; }
more() {
  for i in \$(seq 1 100); do
    [ "\$(windows)" -gt "\$1" ] && return 0
    sleep 0.1
  done
  return 1
}
show "f rechnung" && state "Treffer gesamt:      [1-9]" && before=\$(windows) && xdotool key ctrl+l
if more "\$before"; then shot "$out/aktionsmenue.png"; xdotool key Escape; else missing "Aktionsmenü"; fi
# The settings window, asked for with Strg+, in the panel; its pages chosen with Strg+1 … Strg+3 and the
# general page also scrolled to its end, all from the keyboard as a user would.
# An open preview goes first (Strg+Y again): while it shows, the panel stays above every other window.
if xdotool search --onlyvisible --name "^Vorschau\\$" >/dev/null 2>&1; then show "f rechnung" && xdotool key ctrl+y; fi
show "" && xdotool key ctrl+comma
window() {
  for i in \$(seq 1 100); do
    xdotool search --onlyvisible --name "\$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
if window "Tastlin — Einstellungen"; then
  xdotool key ctrl+1
  shot "$out/einstellungen-allgemein.png"
  xdotool key End
  shot "$out/einstellungen-allgemein-ende.png"
  xdotool key ctrl+2
  shot "$out/einstellungen-textbausteine.png"
  # A new snippet with text, and the question its delete chord asks (Escape keeps the snippet).
  xdotool key Tab space && xdotool type "weg" && xdotool key Tab Tab && xdotool type "Nur ein Versuch"
  xdotool key ctrl+shift+Delete
  if window "^Tastlin\\$"; then shot "$out/baustein-loeschen.png"; xdotool key Escape; else missing "Frage vor dem Löschen"; fi
  xdotool key ctrl+3
  shot "$out/einstellungen-befehle.png"
  xdotool key Escape
else
  missing "Einstellungen (Strg+, im Panel)"
fi
SESSION
tests/desktop/session.sh bash "$root/session.sh"
# Xvfb has no tray: the tray's menu is popped up by the end-to-end suite's hook, which saves its picture.
suite="$(dirname "$program")/tests/tastlin_desktop_tests"
if [ -x "$suite" ] && TASTLIN_SHOTS="$out" tests/desktop/session.sh "$suite" --gtest_filter='TrayMenuOnTheDesktop.*' >/dev/null 2>&1; then
  echo "$out/tray-menue.png"
else
  echo "nicht aufgenommen: Menü des Tray-Symbols (braucht einen Testbau: $suite)" >&2
fi

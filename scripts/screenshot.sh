#!/usr/bin/env bash
# Takes pictures of Tastlin's windows as a user would see them: the built program runs in a temporary,
# seeded home under its own X server (xvfb-run -a) with a window manager (openbox) and a session bus of
# its own; the pictures are PNG files of the whole screen in the folder named by the first argument.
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
for tool in xvfb-run openbox dbus-run-session; do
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
openbox >/dev/null 2>&1 &
sleep 0.5
xsetroot -solid '#3b5b7a' 2>/dev/null || true
"$program" >"$root/tastlin.log" 2>&1 &
for i in \$(seq 1 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:de.korlumenwerk.Tastlin 2>/dev/null | grep -q true && break
  sleep 0.1
done
show() { "$program" --show "\$1" >/dev/null; }
shot() {
  xdotool mousemove 5 5 2>/dev/null || true
  sleep 1.5
  if command -v maim >/dev/null; then maim "\$1"; else import -window root "\$1"; fi
  echo "\$1"
}
show "f rechnung"
shot "$out/panel-dateien.png"
show ""
shot "$out/panel-leer.png"
show "a te"
shot "$out/panel-programme.png"
# The preview of the selected file beside the panel (Strg+Y).
show "f rechnung"
sleep 1
xdotool key ctrl+y 2>/dev/null || true
shot "$out/panel-vorschau.png"
xdotool key Escape 2>/dev/null || true
# The action menu (Strg+L) over the selected file, in the files mode.
show "f rechnung"
sleep 1
xdotool key ctrl+l 2>/dev/null || true
shot "$out/aktionsmenue.png"
xdotool key Escape 2>/dev/null || true
# The settings window, asked for with Strg+, in the panel; its pages chosen with Strg+1 … Strg+3 and the
# general page also scrolled to its end, all from the keyboard as a user would. An open preview is closed
# first (Strg+Y again): while it shows, the panel stays open above every other window.
show "f rechnung"
sleep 1
if xdotool search --onlyvisible --name "^Vorschau\$" >/dev/null 2>&1; then
  xdotool key ctrl+y 2>/dev/null || true
  sleep 0.5
fi
show ""
sleep 1
xdotool key ctrl+comma 2>/dev/null || true
for i in \$(seq 1 30); do
  xdotool search --onlyvisible --name "Einstellungen" >/dev/null 2>&1 && break
  sleep 0.1
done
if xdotool search --onlyvisible --name "Einstellungen" >/dev/null 2>&1; then
  xdotool mousemove 0 0 2>/dev/null || true
  xdotool key ctrl+1
  shot "$out/einstellungen-allgemein.png"
  xdotool key End
  shot "$out/einstellungen-allgemein-ende.png"
  xdotool key ctrl+2
  shot "$out/einstellungen-textbausteine.png"
  xdotool key ctrl+3
  shot "$out/einstellungen-befehle.png"
else
  echo "Das Einstellungsfenster ging mit Strg+, nicht auf." >&2
fi
SESSION
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" bash "$root/session.sh"

#!/usr/bin/env bash
# Installs the Debian 12 packages Tastlin needs that are not there yet. Sourced by run.sh and test.sh.
# Usage: deps.sh [test]   (with "test" also the packages the tests need)
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libgl-dev
  # libssl3 (libcrypto) is opened at run time, not linked.
  libsqlite3-dev libssl-dev libssl3 libsecret-1-dev libxxhash-dev
  libxcb1-dev libxcb-res0-dev libxcb-xtest0-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev libglib2.0-dev
  # libtesseract5 is opened at run time, not linked: nothing else would pull it in.
  libtesseract-dev libleptonica-dev libtesseract5 tesseract-ocr-deu tesseract-ocr-eng
  procps xdg-utils fonts-dejavu-core shared-mime-info maim slop qt6-image-formats-plugins
  qt6-translations-l10n
)
if [ "${1:-}" = test ]; then
  packages+=(openbox maim poppler-utils clang)
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool xclip x11-utils x11-xkb-utils dbus dbus-x11 gnome-keyring gsettings-desktop-schemas)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

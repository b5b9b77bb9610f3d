#!/usr/bin/env bash
# Installs what is missing, builds a Release, installs Tastlin under ~/.local and starts it.
# Arguments are passed on: scripts/run.sh --help, scripts/run.sh --search rechnung
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh >&2
prefix="$HOME/.local"
log=build-release.log
{
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTASTLIN_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" &&
  cmake --build build-release &&
  cmake --install build-release
} >"$log" 2>&1 || { cat "$log" >&2; echo "Build failed; see $log" >&2; exit 1; }
exec "$prefix/bin/tastlin" "$@"

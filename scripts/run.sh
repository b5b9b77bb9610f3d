#!/usr/bin/env bash
# Installs what is missing, builds a Release, installs Tastlin under ~/.local and starts it.
# Arguments are passed on: scripts/run.sh --help, scripts/run.sh --search rechnung
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh >&2
prefix="$HOME/.local"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTASTLIN_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >&2
cmake --build build-release >&2
cmake --install build-release >/dev/null
exec "$prefix/bin/tastlin" "$@"

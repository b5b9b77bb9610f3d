#!/usr/bin/env bash
# Installs what is missing, builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test through CTest, then checks that the program also compiles with clang. Each test
# process makes its own temporary HOME and XDG folders; X11 tests run under xvfb-run -a, D-Bus tests
# under dbus-run-session.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTASTLIN_SANITIZE=ON
cmake --build build-test
export QT_QPA_PLATFORM=offscreen
# Qt and fontconfig keep caches for the life of the process; leak reports would be noise.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
# The program must also build with clang. The program alone, without tests and sanitizers, keeps this
# to about eight CPU minutes: under a minute and a half on 16 cores, about two on four.
CC=clang CXX=clang++ cmake -S . -B build-clang-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTASTLIN_TESTS=OFF
cmake --build build-clang-check --target tastlin

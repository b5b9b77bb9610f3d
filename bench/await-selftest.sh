#!/usr/bin/env bash
# Waits until the running program has reported its self-test on stderr; only a passed self-test counts:
# after a failed one the failure alert is open, and what a benchmark measured would be another state.
# Usage: bench/await-selftest.sh ERRFILE PID SECONDS   (stops PID and fails when the test did not pass)
set -euo pipefail
err=$1 pid=$2 seconds=$3
for _ in $(seq 1 $((seconds * 10))); do
  grep -q -E "Selbsttest bestanden|SELBSTTEST FEHLGESCHLAGEN" "$err" && break
  sleep 0.1
done
if ! grep -q "Selbsttest bestanden" "$err"; then
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "self-test did not pass:" >&2
  grep -E "SELBSTTEST|FEHLGESCHLAGEN" "$err" >&2 || echo "(no result within $seconds s)" >&2
  exit 1
fi

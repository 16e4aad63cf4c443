#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test.
# Usage: scripts/test.sh            (all presets)
#        QZR_PRESETS="native" scripts/test.sh
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "test: set-up failed" >&2; exit 1; }

presets=${QZR_PRESETS:-native fuzz win32 win64}
jobs=$(nproc)
passed=0
failed=0
nskipped=0
status=0
for p in $presets; do
  echo "=== $p: configure and build" >&2
  if ! cmake --preset "$p" >/dev/null || ! cmake --build --preset "$p" -j "$jobs"; then
    echo "test: the $p build failed" >&2
    status=1
    continue
  fi
  log=$(mktemp)
  echo "=== $p: tests" >&2
  ctest --preset "$p" -j "$jobs" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  skipped=$(grep -cE "\(Skipped\)$" "$log")
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  rm -f "$log"
  if [ -z "$summary" ]; then
    echo "test: ctest for $p printed no summary" >&2
    status=1
    continue
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
  nfail=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
  passed=$((passed + total - nfail - skipped))
  nskipped=$((nskipped + skipped))
  failed=$((failed + nfail))
  [ "$rc" -eq 0 ] || status=1
done
echo "all presets: $passed passed, $failed failed, $nskipped skipped"
exit $status

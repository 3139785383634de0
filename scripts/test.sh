#!/usr/bin/env bash
# Builds the native, sanitizer and i386 presets and runs every test.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh || exit 1
jobs=$(nproc)
status=0
for preset in native i386 native-asan; do
  cmake --preset "$preset" >/dev/null || exit 1
  cmake --build --preset "$preset" -j "$jobs" || exit 1
done
# A short fuzzing run of the command-line parsers; a finding fails the run.
fuzz/run.sh || status=1
for preset in native i386; do
  ctest --preset "$preset" -j "$jobs" --timeout 300 || status=1
done
ctest --preset native-asan -j "$jobs" --timeout 600 || status=1
exit $status

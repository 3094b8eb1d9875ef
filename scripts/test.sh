#!/usr/bin/env bash
# Installs what is missing, builds Kestrin with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/bootstrap.sh"

# KESTRIN_BUILD_DIR picks another build folder (a cold build, a timing run).
build="${KESTRIN_BUILD_DIR:-$root/build/test}"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DKESTRIN_SANITIZE=ON -DKESTRIN_TESTS=ON -DKESTRIN_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"

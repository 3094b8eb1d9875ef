#!/usr/bin/env bash
# Installs what is missing, builds Kestrin and starts it with the given
# arguments: a game folder, or nothing for the launcher screen.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/bootstrap.sh"

build="$root/build/release"
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKESTRIN_TESTS=OFF -DKESTRIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target kestrin
exec "$build/src/kestrin" "$@"

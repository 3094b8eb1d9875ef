#!/usr/bin/env bash
# Installs what is missing, builds Kestrin and starts it with the given
# arguments: a game folder, or nothing for the launcher screen.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/bootstrap.sh"
# The compiler cache keys on paths relative to the checkout, so clones in other
# folders share what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

build="$root/build/release"
jobs=${KESTRIN_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DKESTRIN_TESTS=OFF -DKESTRIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target kestrin
exec "$build/src/kestrin" "$@"

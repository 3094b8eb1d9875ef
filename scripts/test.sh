#!/usr/bin/env bash
# Installs what is missing, builds Kestrin with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/bootstrap.sh" clang
# The compiler cache keys on paths relative to the checkout, so clones in other
# folders share what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# KESTRIN_BUILD_DIR picks another build folder (a cold build, a timing run).
build="${KESTRIN_BUILD_DIR:-$root/build/test}"
# KESTRIN_JOBS caps the build and test jobs (a machine shared with other work).
jobs=${KESTRIN_JOBS:-$(nproc 2>/dev/null || echo 2)}
# clang compiles the sanitized build about twice as fast as GCC, which keeps a
# cold build inside CI's budget on two cores. A folder configured with another
# compiler starts over rather than mixing objects of two.
if [[ -f "$build/CMakeCache.txt" ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DKESTRIN_SANITIZE=ON -DKESTRIN_TESTS=ON -DKESTRIN_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# One entry more than cores: the real-window entry spends much of its time
# waiting on the window and the X server, and the slot it leaves idle keeps
# the other entries running.
# Every entry has its time limit (tests/CMakeLists.txt).
ctest --output-on-failure -j "$((jobs + 1))" "$@"

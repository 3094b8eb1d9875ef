#!/usr/bin/env bash
# Builds the libFuzzer fuzzers with clang in build/fuzz and runs every target
# for the given number of seconds (default 60) over a corpus that starts from
# seeds written by the fixture writers and grows across runs. Prints one line
# per target: executions, coverage (edges and features) and findings. Inputs
# that crash, leak, hang or run out of memory are kept under
# build/fuzz/findings/<target>/; replay one with the ordinary build through
#   build/test/fuzz/fuzz_corpus run <target> <file>
#
#   scripts/fuzz.sh [seconds-per-target] [target...]
# KESTRIN_FUZZ_JOBS runs that many targets at once (default 1).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/bootstrap.sh" fuzz

seconds=${1:-60}
shift || true
build="$root/build/fuzz"
jobs=${KESTRIN_FUZZ_JOBS:-1}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKESTRIN_FUZZ=ON -DKESTRIN_TESTS=OFF -DKESTRIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

corpus="$build/corpus"
seeds="$build/seeds"
findings="$build/findings"
logs="$build/logs"
mkdir -p "$corpus" "$findings" "$logs" "$seeds"

# name and input bound of every target, or of the ones asked for
mapfile -t listed < <("$build/fuzz/fuzz_corpus" list)
targets=()
for line in "${listed[@]}"; do
  name=${line% *}
  if [[ $# -eq 0 ]] || [[ " $* " == *" $name "* ]]; then targets+=("$line"); fi
done

run_target() {
  local name=$1 maxlen=$2
  # Only this target's seeds and logs are replaced, so runs of other targets
  # may go on beside this one.
  rm -rf "${seeds:?}/$name"
  "$build/fuzz/fuzz_corpus" seeds "$seeds" "$name"
  mkdir -p "$corpus/$name" "$findings/$name"
  # Findings of earlier runs stay where they are; count this run's only.
  local before
  before=$(find "$findings/$name" -type f | wc -l)
  # A hang is an input that runs past 10 s; a reader may not allocate more
  # than 512 MB at once or hold more than 2 GB.
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 \
      -artifact_prefix="$findings/$name/" "$corpus/$name" "$seeds/$name" \
      >"$logs/$name.log" 2>&1 || true
  local execs cov ft found
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$logs/$name.log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  ft=$(grep -o 'ft: [0-9]*' "$logs/$name.log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  found=$(( $(find "$findings/$name" -type f | wc -l) - before ))
  printf '%-20s %12s execs  cov %6s  ft %7s  findings %s\n' "$name" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$found" \
      >"$logs/$name.result"
}

for line in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run_target ${line% *} ${line#* } &
done
wait

total=0
for line in "${targets[@]}"; do
  name=${line% *}
  cat "$logs/$name.result"
  n=$(grep -o 'findings [0-9]*' "$logs/$name.result" | grep -o '[0-9]*$')
  total=$((total + n))
done
if [[ $total -ne 0 ]]; then
  echo "$total finding(s): see $findings and the logs in $logs" >&2
  exit 1
fi

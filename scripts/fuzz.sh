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
# KESTRIN_FUZZ_JOBS runs that many targets at once (default 1);
# KESTRIN_FUZZ_BUILD_JOBS caps the compile jobs of the build (default: cores).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/bootstrap.sh" fuzz

seconds=${1:-60}
shift || true
build="$root/build/fuzz"
jobs=${KESTRIN_FUZZ_JOBS:-1}
build_jobs=${KESTRIN_FUZZ_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKESTRIN_FUZZ=ON -DKESTRIN_TESTS=OFF -DKESTRIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "$build_jobs" >/dev/null

corpus="$build/corpus"
seeds="$build/seeds"
findings="$build/findings"
logs="$build/logs"
current="$build/current"
mkdir -p "$corpus" "$findings" "$logs" "$seeds" "$current"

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
  rm -f "$logs/$name.result"
  rm -rf "${seeds:?}/$name"
  "$build/fuzz/fuzz_corpus" seeds "$seeds" "$name"
  mkdir -p "$corpus/$name" "$findings/$name"
  # This run writes its findings into a folder of its own, emptied first, so
  # that an input which crashed before and crashes again counts again; they
  # join the earlier ones under findings/ afterwards.
  local fresh="$current/$name"
  rm -rf "${fresh:?}"
  mkdir -p "$fresh"
  # A hang is an input that runs past 10 s; a reader may not allocate more
  # than 512 MB at once or hold more than 2 GB.
  local status=0
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/fuzz/lsan.supp" \
  "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=1 \
      -artifact_prefix="$fresh/" "$corpus/$name" "$seeds/$name" \
      >"$logs/$name.log" 2>&1 || status=$?
  local execs cov ft found note=""
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$logs/$name.log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$logs/$name.log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  ft=$(grep -o 'ft: [0-9]*' "$logs/$name.log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  found=$(find "$fresh" -type f | wc -l)
  # A fuzzer that stops with a failure but leaves no input behind (it could
  # not start, or failed outside any one input) is a finding too.
  if [[ $status -ne 0 && $found -eq 0 ]]; then
    found=1
    note="  (exit status $status, no input kept: see the log)"
  fi
  find "$fresh" -type f -exec mv -f {} "$findings/$name/" \;
  printf '%-20s %12s execs  cov %6s  ft %7s  findings %s%s\n' "$name" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$found" "$note" \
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
  # A run that stopped before its summary (its seeds could not be written)
  # counts as a finding.
  if [[ ! -f "$logs/$name.result" ]]; then
    printf '%-20s did not run: see the output above\n' "$name" >"$logs/$name.result"
  fi
  cat "$logs/$name.result"
  n=$(grep -o 'findings [0-9]*' "$logs/$name.result" | grep -o '[0-9]*$' || echo 1)
  total=$((total + n))
done
if [[ $total -ne 0 ]]; then
  echo "$total finding(s): see $findings and the logs in $logs" >&2
  exit 1
fi

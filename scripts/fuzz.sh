#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each of them for
# SECONDS (default 20), all at once, from the committed seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [FUZZER...]     e.g. scripts/fuzz.sh 600
#
# The corpus that a run grows is kept in the build directory (FUZZ_BUILD,
# default build/fuzz), so a later run goes on from it; inputs that fail are
# written there under artifacts/, and the run then fails. The fuzzers work in
# scratch directories under a TMPDIR of this script's own, removed at the end
# whatever became of them. Without clang and libFuzzer the fuzzers fail under
# CI and are skipped elsewhere (scripts/lib.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

seconds=${1:-20}
shift || true
all=(load_fuzzer number_fuzzer dosname_fuzzer veskar_fuzzer uart_fuzzer scan_fuzzer players_fuzzer check_fuzzer door_fuzzer
     com_fuzzer)
fuzzers=("$@")
[ ${#fuzzers[@]} -gt 0 ] || fuzzers=("${all[@]}")
# Absolute paths: the fuzzers work in scratch directories of their own.
build=$(realpath -m "${FUZZ_BUILD:-build/fuzz}")

# The longest input each one is given: files up to the limiter's string space,
# a drop file's worth of door information, names a little past the DOS limit.
declare -A max_len=([load_fuzzer]=50000 [number_fuzzer]=256 [dosname_fuzzer]=300 [veskar_fuzzer]=20000
                    [uart_fuzzer]=4096 [scan_fuzzer]=4096 [players_fuzzer]=2048 [check_fuzzer]=8192
                    [door_fuzzer]=20000 [com_fuzzer]=512)

scratch=$(mktemp -d)
# A fuzzer that died by a sanitizer report or a timeout could not remove its
# scratch tree, which may hold a directory of mode 0: open every directory
# for its owner first.
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT

cxx=${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}
cc=${FUZZ_CC:-$(command -v clang || command -v clang-14 || true)}
[ -n "$cxx" ] && [ -n "$cc" ] || missing_tool fuzz fuzzers "no clang" "apt-get install clang"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$scratch/p.cc"
"$cxx" -fsanitize=fuzzer,address,undefined "$scratch/p.cc" -o "$scratch/p" 2>/dev/null ||
  missing_tool fuzz fuzzers "no libFuzzer with $cxx" "apt-get install clang"

echo "fuzz: building ${#fuzzers[@]} fuzzers with $cxx in $build"
quietly "$scratch/configure.log" cmake -S . -B "$build" $(generator "$build") -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSANITIZE=ON -DFUZZ=ON -DBUILD_TESTING=OFF $(ci_flags) -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" || exit 1
quietly "$scratch/build.log" cmake --build "$build" -j "$(build_jobs)" --target "${fuzzers[@]}" || exit 1
show_warnings "$scratch/build.log"

echo "fuzz: ${#fuzzers[@]} fuzzers for $seconds s, in parallel"
mkdir -p "$build/logs" "$scratch/tmp"
touch "$scratch/start"
declare -A pid
for f in "${fuzzers[@]}"; do
  mkdir -p "$build/corpus/$f" "$build/artifacts/$f"
  TMPDIR=$scratch/tmp "$build/fuzz/$f" -max_total_time="$seconds" -max_len="${max_len[$f]:-4096}" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$f/" \
    "$build/corpus/$f" "$PWD/fuzz/corpus/$f" >"$build/logs/$f.log" 2>&1 &
  pid[$f]=$!
done

failed=0
for f in "${fuzzers[@]}"; do
  wait "${pid[$f]}"
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$f.log" | tail -1)
  if [ $status -eq 0 ]; then
    echo "fuzz: $f: ${runs:-?} inputs in ${seconds} s, no finding"
  else
    failed=1
    echo "fuzz: $f: FAILED (status $status) after ${runs:-?} inputs; log $build/logs/$f.log"
    grep -m 5 -E 'invariant failed|set-up failed|ERROR: |runtime error' "$build/logs/$f.log" | sed 's/^/  /'
    find "$build/artifacts/$f" -type f -newer "$scratch/start" | while read -r input; do
      echo "  run it again: $build/fuzz/$f $input"
    done
  fi
done
exit $failed

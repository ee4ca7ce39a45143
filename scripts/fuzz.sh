#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each of them for
# SECONDS (default 20), all at once, from the committed seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [FUZZER...]     e.g. scripts/fuzz.sh 600
#
# The corpus that a run grows is kept in the build directory (FUZZ_BUILD,
# default build/fuzz), so a later run goes on from it; inputs that fail are
# written there under artifacts/, and the run then fails. Without clang and
# libFuzzer the fuzzers are skipped with a message, not failed.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
all=(load_fuzzer number_fuzzer dosname_fuzzer veskar_fuzzer uart_fuzzer)
fuzzers=("$@")
[ ${#fuzzers[@]} -gt 0 ] || fuzzers=("${all[@]}")
# Absolute paths: the fuzzers work in scratch directories of their own.
build=$(realpath -m "${FUZZ_BUILD:-build/fuzz}")

# The longest input each one is given: files up to the limiter's string space,
# a drop file's worth of door information, names a little past the DOS limit.
declare -A max_len=([load_fuzzer]=50000 [number_fuzzer]=256 [dosname_fuzzer]=300 [veskar_fuzzer]=20000
                    [uart_fuzzer]=4096)

cxx=${FUZZ_CXX:-$(command -v clang++ || command -v clang++-14 || true)}
cc=${FUZZ_CC:-$(command -v clang || command -v clang-14 || true)}
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe/p.cc"
if [ -z "$cxx" ] || [ -z "$cc" ] || ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/p.cc" -o "$probe/p" 2>/dev/null; then
  echo "scripts/fuzz.sh: SKIPPED: clang++ with libFuzzer (-fsanitize=fuzzer) not found (apt-get install clang)"
  exit 0
fi

gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON -DFUZZ=ON \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null || exit 1
cmake --build "$build" --target "${fuzzers[@]}" || exit 1

mkdir -p "$build/logs"
declare -A pid
for f in "${fuzzers[@]}"; do
  mkdir -p "$build/corpus/$f" "$build/artifacts/$f"
  "$build/fuzz/$f" -max_total_time="$seconds" -max_len="${max_len[$f]:-4096}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$f/" "$build/corpus/$f" "$PWD/fuzz/corpus/$f" \
    >"$build/logs/$f.log" 2>&1 &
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
    echo "fuzz: $f: FAILED (status $status) after ${runs:-?} inputs; log $build/logs/$f.log, inputs in $build/artifacts/$f/"
    grep -m 5 -E 'invariant failed|ERROR: |runtime error' "$build/logs/$f.log" | sed 's/^/  /'
  fi
done
exit $failed

#!/usr/bin/env bash
# The test command: builds both builds (release, and ASan+UBSan) and runs every
# test in each, renders the manual pages, builds and checks the Debian package,
# and gives each fuzzer a short run. A passing run prints a short summary of
# each stage; a step that fails shows its whole log. Under CI (CI=true) compiler
# warnings are errors and no check is skipped for a missing tool; elsewhere a
# check whose tool is missing is skipped and named in the closing line.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

missing=()
command -v cmake >/dev/null || missing+=("cmake (apt-get install cmake)")
command -v c++ >/dev/null || missing+=("a C++ compiler (apt-get install g++)")
[ -e /usr/include/gtest/gtest.h ] || [ -n "${GTEST_ROOT:-}" ] || missing+=("GoogleTest (apt-get install libgtest-dev)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "scripts/test.sh: missing: ${missing[*]}" >&2
  exit 1
fi
jobs=$(build_jobs)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export SKIPPED_FILE=$logs/skipped
: >"$SKIPPED_FILE"

# The tests that skipped themselves, each with the reason it gave.
skipped_tests() {
  local build=$1 log=$2
  grep -q 'The following tests did not run:' "$log" || return 0
  sed -n '/The following tests did not run:/,/^$/p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - \([^ ]*\) (Skipped)$/\1/p' |
    while read -r name; do
      reason=$(awk -v name="$name" '
        $0 ~ "^[0-9]+/[0-9]+ Test: " name "$" { inside = 1; next }
        inside && /^[0-9]+\/[0-9]+ Test: / { exit }
        inside && taken { print; exit }
        inside && /: Skipped$/ { taken = 1 }
        inside && /^check-[a-z]+: / { sub(/^check-[a-z]+: (skipped: )?/, ""); print; exit }' \
        "build/$build/Testing/Temporary/LastTest.log")
      echo "$build: skipped $name: ${reason:-(no reason given)}"
    done
}

for build in release asan; do
  if [ $build = asan ]; then
    flags=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON)
    what="AddressSanitizer + UndefinedBehaviorSanitizer"
  else
    flags=(-DCMAKE_BUILD_TYPE=Release)
    what="static programs"
  fi
  echo "== $build build ($what) in build/$build"
  echo "$build: configuring and building with $jobs jobs$([ "${CI:-}" != true ] || echo ', warnings as errors')"
  quietly "$logs/configure.log" cmake -S . -B build/$build $(generator build/$build) "${flags[@]}" \
    -DBUILD_TESTING=ON $(ci_flags)
  quietly "$logs/build.log" cmake --build build/$build -j "$jobs"
  show_warnings "$logs/build.log"
  count=$(ctest --test-dir build/$build -N | sed -n 's/^Total Tests: //p')
  echo "$build: built; running ${count:-its} tests, $jobs at a time"
  quietly "$logs/ctest.log" ctest --test-dir build/$build --output-on-failure --no-tests=error -j "$jobs"
  grep -E '^[0-9]+% tests passed' "$logs/ctest.log"
  skipped_tests $build "$logs/ctest.log"
done

# check NAME COMMAND...: one of the checks that may be skipped for a missing
# tool (status 77, noted in SKIPPED_FILE); any other failure ends the run.
check() {
  local name=$1 status=0
  shift
  echo "== $name"
  "$@" || status=$?
  [ $status -eq 0 ] || [ $status -eq 77 ] || { echo "== FAILED: $name"; exit 1; }
}
check "manual pages (groff -man -ww)" scripts/check-docs.sh
check "Debian package (cpack -G DEB, dpkg-deb, lintian, the programs run from it)" scripts/check-package.sh
check "fuzzers (libFuzzer, a short run of each; scripts/fuzz.sh 600 for a long one)" scripts/fuzz.sh

echo "== passed: both builds' tests$(
  grep -q 'manual pages' "$SKIPPED_FILE" || echo ', the manual pages')$(
  grep -q 'package' "$SKIPPED_FILE" || echo ', the package')$(
  grep -q 'fuzzers' "$SKIPPED_FILE" || echo ', the fuzzers')"
if [ -s "$SKIPPED_FILE" ]; then
  echo "skipped: $(paste -sd, "$SKIPPED_FILE" | sed 's/,/, /g')"
fi

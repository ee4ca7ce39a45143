#!/usr/bin/env bash
# Holds the product code (platform/, shared/, limiter/, converter/; not the
# tests and their support) to the repo's .clang-tidy: clang-tidy runs over
# every source with the compile commands of the build given, several files at
# a time, and any finding fails. ctest runs it as the test "tidy".
# The checks were chosen, and their exceptions reasoned, for clang-tidy 14;
# another version finds other things, so with one the check is skipped
# (status 77) and says which it found. No clang-tidy at all fails under CI
# and is skipped elsewhere, as scripts/lib.sh has it.
# Usage: scripts/check-tidy.sh BUILD_DIRECTORY [source directory]
set -euo pipefail
build=$(cd "$1" && pwd)
cd "${2:-$(dirname "$0")/..}"
. scripts/lib.sh

want=14
tidy=
found=
for candidate in clang-tidy clang-tidy-$want; do
  command -v "$candidate" >/dev/null || continue
  version=$("$candidate" --version | sed -n 's/.*LLVM version \([0-9][0-9.]*\).*/\1/p' | head -1)
  if [ "${version%%.*}" = "$want" ]; then
    tidy=$candidate
    break
  fi
  found=${found:-$version}
done
if [ -z "$tidy" ] && [ -n "$found" ]; then
  echo "check-tidy: skipped: clang-tidy $found, not $want, the version .clang-tidy was written for"
  exit 77
fi
[ -n "$tidy" ] || missing_tool check-tidy clang-tidy "no clang-tidy" "apt-get install clang-tidy"
if [ ! -e "$build/compile_commands.json" ]; then
  echo "check-tidy: FAILED: no compile_commands.json in $build (configure it with CMake first)"
  exit 1
fi

files=$(git ls-files 'platform/*.cc' 'shared/*.cc' 'limiter/*.cc' 'converter/*.cc' 2>/dev/null ||
  find platform shared limiter converter -name '*.cc')
files=$(printf '%s\n' "$files" | grep -v '_test\.cc$' | sort)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
printf '%s\n' "$files" | xargs -P "$(build_jobs)" -n 2 "$tidy" -p "$build" --quiet --warnings-as-errors='*' \
  >"$log" 2>&1 || status=$?
count=$(printf '%s\n' "$files" | wc -l)
if [ "$status" -ne 0 ]; then
  grep -Ev '^[0-9]+ (warning|error)s? (and [0-9]+ (warning|error)s? )?(generated|treated as errors)\.$' "$log" || true
  echo "check-tidy: FAILED: $tidy finds the above in the $count product sources (clang-tidy -p $build FILE.cc)"
  exit 1
fi
echo "check-tidy: $count product sources clean of .clang-tidy's checks ($tidy $version)"

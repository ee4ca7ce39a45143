#!/usr/bin/env bash
# The test command: builds the native builds (release, and ASan+UBSan) and the
# release build cross-built for arm64 and armhf, and runs every test in each
# (the foreign ones under qemu-user), renders the manual pages, builds and
# checks the Debian package of each architecture, and gives each fuzzer a
# short run. A passing run prints a short summary of each stage; a step that
# fails shows its whole log. Under CI (CI=true) compiler warnings are errors
# and no check is skipped for a missing tool; elsewhere a check whose tool is
# missing (a cross compiler, the emulator) is skipped and named in the closing
# line.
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
# The foreign stages run in the background: a run that ends early waits for
# them, so that nothing goes on writing in build/ after it.
trap 'wait; rm -rf "$logs"' EXIT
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

# build_and_test NAME JOBS WHAT CMAKE-FLAGS...: configures and builds
# build/NAME and runs all its tests, JOBS at a time, printing a few lines; a
# step that fails shows its log and ends the run.
build_and_test() {
  local build=$1 jobs=$2 what=$3 log=$logs/$1 count
  shift 3
  echo "== $build build ($what) in build/$build"
  echo "$build: configuring and building with $jobs jobs$([ "${CI:-}" != true ] || echo ', warnings as errors')"
  quietly "$log-configure.log" cmake -S . -B build/$build $(generator build/$build) "$@" -DBUILD_TESTING=ON $(ci_flags) ||
    return 1
  quietly "$log-build.log" cmake --build build/$build -j "$jobs" || return 1
  show_warnings "$log-build.log"
  count=$(ctest --test-dir build/$build -N | sed -n 's/^Total Tests: //p')
  echo "$build: built; running ${count:-its} tests, $jobs at a time"
  quietly "$log-ctest.log" ctest --test-dir build/$build --output-on-failure --no-tests=error -j "$jobs" || return 1
  grep -E '^[0-9]+% tests passed' "$log-ctest.log"
  skipped_tests $build "$log-ctest.log"
}

# The release build for arm64 and for armhf, cross-built with Debian's
# compilers (cmake/toolchain-ARCH.cmake) and every test run under qemu-user:
# the tests exec the built programs, so the kernel itself must hand each
# foreign program to the emulator (binfmt_misc, registered by .ci/run and never
# here). The foreign C and C++ libraries are multiarch packages, found where
# the programs look for them; QEMU_LD_PREFIX would show the tests a sysroot's
# / in place of the real one. Without a tool the stage is skipped (under CI
# it fails). The emulated tests are slow: both foreign stages run in the
# background while the native builds run, with half the jobs each.
unset QEMU_LD_PREFIX
# foreign_ready ARCH TRIPLET: whether ARCH's programs build and run here.
foreign_ready() {
  local arch=$1 triplet=$2 stage="$1 build with its tests and package"
  local probe=$logs/probe-$1
  if ! command -v "$triplet-g++" >/dev/null; then
    skip_part test "$stage" "no $triplet-g++" "apt-get install g++-$triplet"
    return 1
  fi
  if [ ! -e "/usr/lib/$triplet/cmake/GTest/GTestConfig.cmake" ]; then
    skip_part test "$stage" "no GoogleTest for $arch" "dpkg --add-architecture $arch; apt-get install libgtest-dev:$arch"
    return 1
  fi
  echo 'int main() { try { throw 1; } catch (int) { return 0; } }' >"$probe.cc"
  if ! { "$triplet-g++" -static "$probe.cc" -o "$probe-static" && "$probe-static"; } >/dev/null 2>&1; then
    skip_part test "$stage" "no emulator runs $arch programs" \
      "qemu-user-static and binfmt-support, registered by update-binfmts: bash .ci/run as root does it"
    return 1
  fi
  if ! { "$triplet-g++" "$probe.cc" -o "$probe" && "$probe"; } >/dev/null 2>&1; then
    skip_part test "$stage" "no $arch C and C++ libraries" "apt-get install libc6:$arch libstdc++6:$arch"
    return 1
  fi
}
native=$(dpkg --print-architecture 2>/dev/null || echo amd64)
foreign=()
# Each foreign build's Debian architecture and GNU triplet.
for target in "arm64 aarch64-linux-gnu" "armhf arm-linux-gnueabihf"; do
  if [ "${target% *}" != "$native" ] && foreign_ready $target; then foreign+=("${target% *}"); fi
done
declare -A stage
for arch in "${foreign[@]}"; do
  build_and_test release-$arch $(((jobs + 1) / 2)) "static $arch programs, tests under qemu-user" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-$arch.cmake" >"$logs/$arch.out" 2>&1 &
  stage[$arch]=$!
done

build_and_test release $jobs "static programs" -DCMAKE_BUILD_TYPE=Release || exit 1
build_and_test asan $jobs "AddressSanitizer + UndefinedBehaviorSanitizer" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON || exit 1
for arch in "${foreign[@]}"; do
  status=0
  wait "${stage[$arch]}" || status=$?
  cat "$logs/$arch.out"
  [ $status -eq 0 ] || exit 1
done

# check NAME COMMAND...: one of the checks that may be skipped for a missing
# tool (status 77, noted in SKIPPED_FILE); any other failure ends the run.
check() {
  local name=$1 status=0
  shift
  echo "== $name"
  "$@" || status=$?
  [ $status -eq 0 ] || [ $status -eq 77 ] || { echo "== FAILED: $name"; exit 1; }
  return $status
}
# joined WORD...: "a", "a and b", "a, b and c".
joined() {
  local all=("$@") last head
  last=${all[-1]}
  unset 'all[-1]'
  printf -v head '%s, ' "${all[@]}"
  [ ${#all[@]} -eq 0 ] || printf '%s and ' "${head%, }"
  echo "$last"
}
passed=("the release and sanitizer builds' tests")
[ ${#foreign[@]} -eq 0 ] || passed+=("the $(joined "${foreign[@]}") builds' tests under qemu-user")
check "manual pages (groff -man -ww)" scripts/check-docs.sh && passed+=("the manual pages")
packaged=()
check "Debian package for $native (the run command's tree, cmake --install, cpack -G DEB, dpkg-deb, lintian, the programs run from it)" \
  scripts/check-package.sh && packaged+=("$native")
for arch in "${foreign[@]}"; do
  check "Debian package for $arch (scripts/packages.sh $arch, cmake --install, dpkg-deb, lintian, the programs run from it)" \
    scripts/check-package.sh $arch && packaged+=($arch)
done
[ ${#packaged[@]} -eq 0 ] || passed+=("the $(joined "${packaged[@]}") packages")
check "fuzzers (libFuzzer, a short run of each; scripts/fuzz.sh 600 for a long one)" scripts/fuzz.sh && passed+=("the fuzzers")

printf -v line '%s, ' "${passed[@]}"
echo "== passed: ${line%, }"
if [ -s "$SKIPPED_FILE" ]; then
  echo "skipped: $(paste -sd, "$SKIPPED_FILE" | sed 's/,/, /g')"
fi

#!/usr/bin/env bash
# Builds both builds (release, and ASan+UBSan) and runs every test in each.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v cmake >/dev/null || missing+=("cmake (apt-get install cmake)")
command -v c++ >/dev/null || missing+=("a C++ compiler (apt-get install g++)")
[ -e /usr/include/gtest/gtest.h ] || [ -n "${GTEST_ROOT:-}" ] || missing+=("GoogleTest (apt-get install libgtest-dev)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "scripts/test.sh: missing: ${missing[*]}" >&2
  exit 1
fi
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
jobs=$(nproc 2>/dev/null || echo 2)

for build in release asan; do
  if [ $build = asan ]; then flags=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON); else flags=(-DCMAKE_BUILD_TYPE=Release); fi
  echo "== $build build"
  cmake -S . -B build/$build "${gen[@]}" "${flags[@]}" >/dev/null
  cmake --build build/$build -j "$jobs"
  ctest --test-dir build/$build --output-on-failure -j "$jobs"
done

echo "== manual pages (groff -man -ww)"
scripts/check-docs.sh
echo "== Debian package (cpack -G DEB, unpacked and run on the examples)"
scripts/check-package.sh
echo "== fuzzers (libFuzzer, a short run of each; scripts/fuzz.sh 600 for a long one)"
scripts/fuzz.sh

#!/usr/bin/env bash
# Builds the Debian packages from this one tree, one for each architecture
# given (default: amd64 arm64 armhf), and puts them in build/packages/. Each is
# built in build/release-ARCH with cmake/toolchain-ARCH.cmake, which names the
# compilers and the package's architecture: the release programs, statically
# linked, then cpack -G DEB. From an amd64 machine the arm64 and armhf ones
# need Debian's cross compilers (g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf).
# A new build directory builds the programs alone (no GoogleTest needed); one
# that scripts/test.sh made keeps its tests.
#
#   scripts/packages.sh [ARCH...]       e.g. scripts/packages.sh armhf
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(amd64 arm64 armhf)
out=build/packages
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$out"
for arch in "${archs[@]}"; do
  toolchain=cmake/toolchain-$arch.cmake
  if [ ! -e "$toolchain" ]; then
    echo "packages: no $toolchain; the architectures are:" $(ls cmake/toolchain-*.cmake | sed 's/.*toolchain-\(.*\)\.cmake/\1/')
    exit 1
  fi
  triplet=$(sed -n 's/^set(TRIPLET \(.*\))$/\1/p' "$toolchain")
  if ! command -v "$triplet-g++" >/dev/null; then
    echo "packages: $arch needs $triplet-g++ (apt-get install g++-${triplet//_/-})"
    exit 1
  fi
  build=build/release-$arch
  testing=()
  [ -e "$build/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
  echo "packages: building the $arch programs and package in $build"
  quietly "$scratch/configure.log" cmake -S . -B "$build" $(generator "$build") -DCMAKE_TOOLCHAIN_FILE="$PWD/$toolchain" \
    -DCMAKE_BUILD_TYPE=Release "${testing[@]}" $(ci_flags)
  quietly "$scratch/build.log" cmake --build "$build" -j "$(build_jobs)"
  show_warnings "$scratch/build.log"
  rm -f "$build"/torvanek-veskar_*.deb
  (cd "$build" && quietly "$scratch/cpack.log" cpack -G DEB)
  deb=$(ls "$build"/torvanek-veskar_*.deb)
  cp "$deb" "$out/"
  echo "packages: $out/${deb##*/}"
done

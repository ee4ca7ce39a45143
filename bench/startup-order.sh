#!/usr/bin/env bash
# Writes cmake/startup.ld, the order in which the static programs' code is
# laid out: the code sections that the runs below execute come first, packed
# together, and the rest (the dry runs, --players, the lines not in use, most
# of the C library) after them, where no run touches its pages. A run of
# either program lasts little longer than its start-up, and every page of code
# it touches costs a page fault, a page-table entry and a TLB miss: with the
# code spread as the linker lays it out, the typical scan touched 175 pages of
# code, in every 64 KiB window of the program (see DEVELOPMENT.md).
#
#   bench/startup-order.sh
#
# The runs, each with all four TORVANEK_COMn set to none: torvanek on the
# typical scan (4 games of 500 records, the caller in none), on the example BBS
# with a caller let in and with one refused, and veskar there. Each is traced
# once, one instruction at a time on this machine (bench/executed_sections.cc),
# in a release build of its own (build/startup-order) linked with a map. Run it
# again when the code that a run executes has changed much: a section that is
# not listed still works, it only sits among the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/startup-order
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

echo "== release build with link maps in $build"
mkdir -p "$build/maps"
cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DSTATIC_PROGRAMS=ON -DBUILD_TESTING=OFF \
  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map=$build/maps" >/dev/null
cmake --build "$build" --target torvanek veskar -j "${JOBS:-6}" >/dev/null
c++ -std=c++20 -O2 -o "$build/executed_sections" bench/executed_sections.cc

work=$(mktemp -d /tmp/startup-order-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TORVANEK_COM1=none TORVANEK_COM2=none TORVANEK_COM3=none TORVANEK_COM4=none

# The example BBS, a caller let in and one refused, as bench/run.sh sets them.
for who in let-in:newcomer refused:regular; do
  cp -r examples "$work/${who%%:*}"
  cp "examples/callers/${who#*:}/SFDOORS.DAT" "$work/${who%%:*}/"
done
# The typical scan of bench/run.sh: game 1 the caller's own, games 2 to 5 of
# 500 records each, the caller in none.
typical=$work/typical
mkdir -p "$typical"
printf '0\r\nNOTICE\r\ng00\r\ng1\r\ng2\r\ng3\r\ng4\r\n' >"$typical/TORVANEK.CFG"
printf '0\r\nNOBODY HERE\r\nx\r\nx\r\n2400\r\n1\r\n60\r\n0\r\n0\r\nFALSE\r\n' >"$typical/SFDOORS.DAT"
for i in $(seq 1 100); do p="PLAYER NUMBER $i"; printf '%s' "$p"; head -c $((512 - ${#p})) /dev/zero; done >"$work/block"
for g in 1 2 3 4; do
  mkdir -p "$typical/g$g"
  for _ in 1 2 3 4 5; do cat "$work/block"; done >"$typical/g$g/USER.SR"
done

torvanek=$build/limiter/torvanek
veskar=$build/converter/veskar
echo "== tracing the runs"
"$build/executed_sections" "$build/maps/torvanek.map" "$typical" "$torvanek" 1 -- "$work/let-in" "$torvanek" 1 \
  -- "$work/refused" "$torvanek" 2 >"$work/torvanek"
"$build/executed_sections" "$build/maps/veskar.map" "$work/let-in" "$veskar" >"$work/veskar"

out=cmake/startup.ld
{
  echo "/* The code that a run of torvanek or veskar executes, laid out first and"
  echo "   together (see bench/startup-order.sh, which wrote this file from traced"
  echo "   runs; a section named here that a program does not have is passed over). */"
  echo "SECTIONS"
  echo "{"
  echo "  .text.run :"
  echo "  {"
  awk '!seen[$0]++ { print "    " $0 }' "$work/torvanek" "$work/veskar"
  echo "  }"
  echo "}"
  echo "INSERT BEFORE .text;"
} >"$out"
echo "== wrote $out: $(grep -c '^    ' "$out") sections"

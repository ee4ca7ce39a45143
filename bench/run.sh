#!/usr/bin/env bash
# Measures the release build (static programs) side by side with what each
# run is held to, and prints the median of RUNS runs (default 21) and the peak
# resident memory of each:
#   - torvanek on the example BBS (a caller let in, and one refused) and veskar
#     there, each against /bin/true;
#   - a large scan, 16 games of 20,000 player records each with the caller in
#     none, against bench/reference.cc, which makes only the same reads.
#
#   bench/run.sh [RUNS]       (BENCH_BUILD: the release build dir, default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-21}
build=$(realpath -m "${BENCH_BUILD:-build/release}")
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

echo "== release build in $build"
cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DSTATIC_PROGRAMS=ON >/dev/null
cmake --build "$build" --target torvanek veskar >/dev/null
torvanek=$build/limiter/torvanek
veskar=$build/converter/veskar
mkdir -p "$build/bench"
c++ -std=c++20 -O2 -static -o "$build/bench/runner" bench/runner.cc
c++ -std=c++20 -O2 -static -o "$build/bench/reference" bench/reference.cc
for p in "$torvanek" "$veskar"; do
  file -L "$p" 2>/dev/null | grep -q 'statically linked' || echo "note: $p is not statically linked"
done

work=$(mktemp -d /tmp/bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The example BBS, or one of its shape when the examples are not there.
bbs=$work/bbs
if [ -f examples/TORVANEK.CFG ] && [ -d examples/callers/newcomer ]; then
  cp -r examples "$bbs"
else
  mkdir -p "$bbs/games/one" "$bbs/games/two" "$bbs/games/Three" "$bbs/callers/newcomer" "$bbs/callers/regular"
  printf '0\r\nNOTICE\r\ngames/one\r\ngames/two\r\ngames/three\r\n' >"$bbs/TORVANEK.CFG"
  printf 'You already play in another copy of this game.\r\n' >"$bbs/NOTICE.BBS"
  for who in "newcomer:ADA NEWCOMB" "regular:RITA MOSS"; do
    printf '0\r\n%s\r\nx\r\nx\r\n2400\r\n1\r\n60\r\n0\r\n0\r\nTRUE\r\n' "${who#*:}" >"$bbs/callers/${who%%:*}/SFDOORS.DAT"
  done
  record() { printf '%s' "$1"; head -c $((512 - ${#1})) /dev/zero; }
  record "CARL TANNER" >"$bbs/games/one/USER.SR"
  record "EMIL STROUD" >"$bbs/games/two/USER.SR"
  record "RITA MOSS" >"$bbs/games/Three/USER.SR"
fi
mkdir -p "$work/let-in" "$work/refused"
cp -r "$bbs/." "$work/let-in/"
cp -r "$bbs/." "$work/refused/"
cp "$bbs/callers/newcomer/SFDOORS.DAT" "$work/let-in/SFDOORS.DAT"
cp "$bbs/callers/regular/SFDOORS.DAT" "$work/refused/SFDOORS.DAT"
# The same run with the game directories named on disk as the scan writes
# them (upper case), so that every name is found as it stands: the difference
# is what the case-insensitive directory search costs.
exact=$work/exact
mkdir -p "$exact"
cp "$work/let-in/SFDOORS.DAT" "$exact/"
{ head -n 2 "$work/let-in/TORVANEK.CFG"; tail -n +3 "$work/let-in/TORVANEK.CFG" | tr a-z A-Z; } >"$exact/TORVANEK.CFG"
tail -n +3 "$work/let-in/TORVANEK.CFG" | tr -d '\r' | while IFS= read -r game; do
  game=${game%[\\/]}
  [ -n "${game// /}" ] || continue
  upper=$(printf '%s' "$game" | tr a-z A-Z | tr '\\' /)
  mkdir -p "$exact/$upper"
  found=$(find "$work/let-in" -ipath "$work/let-in/$game/user.sr" | head -1)
  [ -z "$found" ] || cp "$found" "$exact/$upper/USER.SR"
done

# The large scan: games 2 to 17 hold 20,000 records each, game 1 is the
# caller's own and has no player file.
big=$work/big
records=20000
name="NOBODY HERE"
mkdir -p "$big"
{ printf '0\r\nNOTICE\r\nG00\r\n'; for g in $(seq -w 1 16); do printf 'G%s\r\n' "$g"; done; } >"$big/TORVANEK.CFG"
printf '0\r\n%s\r\nx\r\nx\r\n2400\r\n1\r\n60\r\n0\r\n0\r\nFALSE\r\n' "$name" >"$big/SFDOORS.DAT"
block=$work/block
for i in $(seq 1 100); do p="PLAYER NUMBER $i"; printf '%s' "$p"; head -c $((512 - ${#p})) /dev/zero; done >"$block"
users=()
for g in $(seq -w 1 16); do
  mkdir -p "$big/G$g"
  for i in $(seq 1 $((records / 100))); do cat "$block"; done >"$big/G$g/USER.SR"
  users+=("G$g/USER.SR")
done

run() { "$build/bench/runner" "$runs" "$@"; }
echo "== $runs runs each, side by side"
results=$work/results
{
  run "$work/let-in" torvanek "$torvanek" 1 -- true /bin/true | sed 's/^/let-in /'
  run "$work/refused" torvanek "$torvanek" 2 -- true /bin/true | sed 's/^/refused /'
  run "$exact" torvanek "$torvanek" 1 -- true /bin/true | sed 's/^/exact /'
  run "$work/let-in" veskar "$veskar" -- true /bin/true | sed 's/^/veskar /'
  run "$big" torvanek "$torvanek" 1 -- reference "$build/bench/reference" ${#name} "${users[@]}" | sed 's/^/scan /'
} >"$results"

awk -v mib=2048 '
  { key = $1; if (!(key in first)) { first[key] = $0; order[n++] = key } else second[key] = $0 }
  END {
    title["let-in"] = "torvanek, example BBS, caller let in"
    title["refused"] = "torvanek, example BBS, caller refused"
    title["exact"] = "torvanek, as let in, names in exact case"
    title["veskar"] = "veskar, example BBS"
    title["scan"] = "torvanek, 16 x 20,000 records, caller in none"
    printf "%-46s %10s %10s %7s %11s %11s %6s\n", "run", "ms", "vs ms", "ratio", "peak KiB", "maxrss KiB", "exit"
    for (i = 0; i < n; i++) {
      k = order[i]; split(first[k], a, " "); split(second[k], b, " ")
      printf "%-46s %10.3f %10.3f %7.3f %11d %11d %6d   (vs %s: %d KiB)\n", title[k], a[3] * 1000, b[3] * 1000,
             a[3] / b[3], a[4], a[5], a[6], b[2], b[4]
      if (a[4] >= mib) over = over " " k
    }
    if (over != "") print "peak memory of 2 MiB or more:" over
  }' "$results"
echo "ratio: the program's median over the median of what it is held to (target: <= 1.0 against /bin/true,"
echo "<= 1.05 against the reference); peak KiB: the program's own high-water mark (VmHWM) at its exit"
echo "(target: under 2048); maxrss KiB: ru_maxrss of the timed runs, which counts the runner's forked copy too."

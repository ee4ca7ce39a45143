#!/usr/bin/env bash
# Measures the release build (static programs) side by side with what each
# run is held to, and prints the median of RUNS runs (default 21) and the peak
# resident memory of each:
#   - torvanek on the example BBS (a caller let in, and one refused) and veskar
#     there, each against /bin/true;
#   - a large scan, 16 games of 20,000 player records each, and a typical one,
#     4 games of 500, with the caller in none, against bench/reference.cc:
#     the reads of 64 KiB that such a scan must make with a compare at each
#     record start, and (to show what chunks gain) one read per record;
#   - torvanek --players on a plain board of 16 games of 20,000 players (a
#     clash in a hundred) and on a hostile one of the same size (every name in
#     every game, each a prefix of many), and on both with 4 times the
#     records, each against the chunk reference reading every file once
#     (bench/players_board.cc writes the boards; PLAYER_RUNS runs each,
#     default 5).
#
#   bench/run.sh [RUNS]
#
# BENCH_BUILD: the release build dir (default build/release); BENCH_BEFORE: a
# torvanek to hold the example runs to as well (one built from an earlier
# commit, to show that a change costs nothing there).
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
c++ -std=c++20 -O2 -o "$build/bench/players_board" bench/players_board.cc
for p in "$torvanek" "$veskar"; do
  file -L "$p" 2>/dev/null | grep -q 'statically linked' || echo "note: $p is not statically linked"
done

work=$(mktemp -d /tmp/bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Every program runs from a copy, as an installed one would: a file fresh from
# the linker started about 8 % slower here than a copy of the same bytes.
mkdir -p "$work/bin"
cp "$torvanek" "$veskar" "$build/bench/runner" "$build/bench/reference" "$work/bin/"
torvanek=$work/bin/torvanek
veskar=$work/bin/veskar
before=()
if [ -n "${BENCH_BEFORE:-}" ]; then
  cp "$BENCH_BEFORE" "$work/bin/torvanek.before"
  before=(-- before "$work/bin/torvanek.before")
fi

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

# The scans: games 2 on hold RECORDS records each, game 1 is the caller's own
# and has no player file; the caller is in none of them.
name="NOBODY HERE"
block=$work/block
for i in $(seq 1 100); do p="PLAYER NUMBER $i"; printf '%s' "$p"; head -c $((512 - ${#p})) /dev/zero; done >"$block"
# scan_bbs DIR GAMES RECORDS: sets users to the player files, from DIR.
scan_bbs() {
  local dir=$1 games=$2 records=$3 g
  mkdir -p "$dir"
  { printf '0\r\nNOTICE\r\nG00\r\n'; for g in $(seq -w 1 "$games"); do printf 'G%s\r\n' "$g"; done; } >"$dir/TORVANEK.CFG"
  printf '0\r\n%s\r\nx\r\nx\r\n2400\r\n1\r\n60\r\n0\r\n0\r\nFALSE\r\n' "$name" >"$dir/SFDOORS.DAT"
  users=()
  for g in $(seq -w 1 "$games"); do
    mkdir -p "$dir/G$g"
    for _ in $(seq 1 $((records / 100))); do cat "$block"; done >"$dir/G$g/USER.SR"
    users+=("G$g/USER.SR")
  done
}
scan_bbs "$work/big" 16 20000
big_users=("${users[@]}")
scan_bbs "$work/typical" 4 500
typical_users=("${users[@]}")

# The boards of --players: plain and hostile, 20,000 and 80,000 records a game.
for kind in plain hostile; do
  for records in 20000 80000; do
    mkdir -p "$work/$kind-$records"
    "$build/bench/players_board" "$work/$kind-$records" 16 "$records" "$kind" >"$work/$kind-$records/names"
  done
done
players_users=()
for g in $(seq -w 1 16); do players_users+=("G$g/USER.SR"); done

run() { "$work/bin/runner" "$runs" "$@"; }
reference=$work/bin/reference
echo "== $runs runs each, side by side"
results=$work/results
{
  run "$work/let-in" torvanek "$torvanek" 1 -- true /bin/true ${before[@]+"${before[@]}" 1} | sed 's/^/let-in /'
  run "$work/refused" torvanek "$torvanek" 2 -- true /bin/true ${before[@]+"${before[@]}" 2} | sed 's/^/refused /'
  run "$exact" torvanek "$torvanek" 1 -- true /bin/true ${before[@]+"${before[@]}" 1} | sed 's/^/exact /'
  run "$work/let-in" veskar "$veskar" -- true /bin/true | sed 's/^/veskar /'
  run "$work/big" torvanek "$torvanek" 1 -- chunk "$reference" chunk "$name" "${big_users[@]}" \
    -- per-record "$reference" record "$name" "${big_users[@]}" | sed 's/^/scan /'
  run "$work/typical" torvanek "$torvanek" 1 -- chunk "$reference" chunk "$name" "${typical_users[@]}" \
    -- per-record "$reference" record "$name" "${typical_users[@]}" | sed 's/^/typical /'
  for kind in plain hostile; do
    for records in 20000 80000; do
      "$work/bin/runner" "${PLAYER_RUNS:-5}" "$work/$kind-$records" torvanek "$torvanek" --players \
        -- chunk "$reference" chunk "$name" "${players_users[@]}" | sed "s/^/$kind-$records /"
    done
  done
  run "$work/let-in" torvanek "$torvanek" --players -- true /bin/true | sed 's/^/players-example /'
} >"$results"

# A row for each command that a program is held to: the first line of a key
# is the program, the lines after it what it is measured against.
awk -v mib=1024 '
  $1 != key {
    key = $1; split($0, a, " ")
    if (a[4] >= mib && key !~ /^(plain|hostile)-/) over = over " " key
    ms[key] = a[3] * 1000
    next
  }
  {
    title["let-in"] = "torvanek, example BBS, caller let in"
    title["refused"] = "torvanek, example BBS, caller refused"
    title["exact"] = "torvanek, as let in, names in exact case"
    title["veskar"] = "veskar, example BBS"
    title["scan"] = "torvanek, 16 x 20,000 records, caller in none"
    title["typical"] = "torvanek, 4 x 500 records, caller in none"
    title["plain-20000"] = "torvanek --players, 16 x 20,000, plain"
    title["plain-80000"] = "torvanek --players, 16 x 80,000, plain"
    title["hostile-20000"] = "torvanek --players, 16 x 20,000, hostile"
    title["hostile-80000"] = "torvanek --players, 16 x 80,000, hostile"
    title["players-example"] = "torvanek --players, example BBS"
    if (!header++)
      printf "%-46s %10s %10s %7s %7s %9s %9s %5s  %s\n", "run", "ms", "vs ms", "ratio", "rounds", "peak KiB",
             "vs KiB", "exit", "held to"
    printf "%-46s %10.3f %10.3f %7.3f %7.3f %9d %9d %5d  %s\n", title[key], a[3] * 1000, $3 * 1000, a[3] / $3, $7,
           a[4], $4, a[6], $2
  }
  END {
    if (over != "") print "peak memory of 1 MiB or more:" over
    for (kind in ms) if (kind ~ /-20000$/) {
      more = kind; sub(/-20000$/, "-80000", more)
      printf "--players, %s: 4 x the records in %.2f x the time\n", substr(kind, 1, length(kind) - 6), ms[more] / ms[kind]
    }
  }' "$results"
# The memory of --players a record: its peak less that of the example BBS,
# over the records, beside the names' mean length.
base=$(awk '$1 == "players-example" { print $4; exit }' "$results")
for board in plain-20000 plain-80000 hostile-20000 hostile-80000; do
  awk -v board="$board" -v base="$base" -v names="$(cat "$work/$board/names")" '
    $1 == board && !seen++ {
      split(names, n, " ")
      printf "--players, %s: peak %d KiB, %.1f bytes a record beside a name of %.1f bytes on average\n", board, $4,
             ($4 - base) * 1024 / n[1] - n[2] / n[1], n[2] / n[1]
    }' "$results"
done
echo "ratio: the program's median time over the median of what it is held to; rounds: the median over the"
echo "rounds of the same ratio within each round (targets: <= 1.0 against /bin/true, <= 1.10 against the"
echo "chunk reference for the 16 x 20,000 scan and <= 1.25 for the 4 x 500 one; per-record shows the floor"
echo "of one read per record); peak KiB: the program's own high-water mark (VmHWM) at its exit (target:"
echo "under 1024; --players: at most 6.0 against the chunk reference, and at most 64 bytes a record beside"
echo "its name)."

#!/usr/bin/env bash
# The README's run command: builds the release programs, checks the example
# BBS's set-up with torvanek --check 1 (a clean report, status 0) and its
# players with torvanek --players (none refused, status 0), then runs
# its door script (examples/door.sh) in a scratch copy of examples/ for two
# callers: a newcomer, who is let in, and a regular, who already plays in
# another copy of the game and is refused; then the regular enters her own
# copy with the DOOR32.SYS a Linux BBS writes, named in TORVANEK_DOOR_FILE.
# It needs only a C++ compiler and CMake: a new build directory is made
# without the tests (and so without GoogleTest); one that scripts/test.sh made
# keeps them. The tree it builds installs as it is: cmake --install and
# cpack -G DEB take the programs and the gzipped manual pages from it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

build=${BUILD_DIR:-build/release}
testing=()
[ -e "$build/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "== building torvanek and veskar in $build"
quietly "$scratch/configure.log" cmake -S . -B "$build" $(generator "$build") -DCMAKE_BUILD_TYPE=Release "${testing[@]}"
quietly "$scratch/build.log" cmake --build "$build" -j "$(build_jobs)" --target torvanek veskar packaging_files
show_warnings "$scratch/build.log"
bin=$(realpath -m "$build")
export TORVANEK=$bin/limiter/torvanek VESKAR=$bin/converter/veskar
# The example BBS has no serial line (TORVANEK.CFG line 1 is 0); no COM port
# of this machine is opened in any case.
export TORVANEK_COM1=none TORVANEK_COM2=none TORVANEK_COM3=none TORVANEK_COM4=none
# The refused caller's door.sh ends at once: no one reads the notice here.
export REFUSAL_PAUSE=0

cp -R examples "$scratch/bbs"
bbs=$scratch/bbs
failed=0

# The sysop's dry run first: the example BBS has nothing to mend.
echo
echo "== the sysop checks the set-up before the first caller: torvanek --check 1"
status=0
(cd "$bbs" && "$TORVANEK" --check 1) >"$scratch/check.txt" || status=$?
tr -d '\r' <"$scratch/check.txt"
echo "-- exit status of torvanek --check 1: $status (expected 0, and no fix: line)"
[ "$status" -eq 0 ] && ! grep -q '^fix: ' "$scratch/check.txt" || failed=1
echo
echo "== and whether a player already in the copies would be refused from their own: torvanek --players"
status=0
(cd "$bbs" && "$TORVANEK" --players) >"$scratch/players.txt" || status=$?
tr -d '\r' <"$scratch/players.txt"
echo "-- exit status of torvanek --players: $status (expected 0, and no fix: line)"
[ "$status" -eq 0 ] && ! grep -q '^fix: ' "$scratch/players.txt" || failed=1

# run CALLER GAMENUMBER GAMEDIR EXPECTED [DOORFILE]: the door script for one
# caller, with the caller's SFDOORS.DAT or the door file named; the script
# finds the game's directory GAMEDIR on its game line.
run() {
  local caller=$1 game=$2 dir=$3 expected=$4 door=callers/$1/${5:-SFDOORS.DAT} status=0
  echo
  echo "== the $caller enters game $game ($dir): door.sh $game $door"
  "$bbs/door.sh" "$game" "$door" || status=$?
  echo "-- exit status of door.sh: $status (expected $expected)"
  [ "$status" -eq "$expected" ] || failed=1
}

run newcomer 1 games/one 0
echo "-- games/one/DOORFILE.SR as written (cat -A: ^M\$ is a CR LF line end)"
if [ -f "$bbs/games/one/DOORFILE.SR" ]; then cat -A "$bbs/games/one/DOORFILE.SR"; else echo "(missing)"; failed=1; fi

rm -f "$bbs/games/one/DOORFILE.SR"
run regular 1 games/one 50
if [ -e "$bbs/games/one/DOORFILE.SR" ]; then
  echo "-- games/one/DOORFILE.SR was written for a refused caller"
  failed=1
else
  echo "-- no DOORFILE.SR written: the game does not start"
fi

run regular 3 games/Three 0 DOOR32.SYS
echo "-- games/Three/DOORFILE.SR from callers/regular/DOOR32.SYS (LF line ends), named in TORVANEK_DOOR_FILE"
if [ -f "$bbs/games/Three/DOORFILE.SR" ]; then cat -A "$bbs/games/Three/DOORFILE.SR"; else echo "(missing)"; failed=1; fi

echo
if [ "$failed" -ne 0 ]; then
  echo "== example FAILED: an exit status or DOORFILE.SR was not as expected"
  exit 1
fi
echo "== example done: the set-up checked clean, no player refused, the newcomer was let in, the regular refused with status 50, and let into her own game from her DOOR32.SYS"

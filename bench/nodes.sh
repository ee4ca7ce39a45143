#!/usr/bin/env bash
# Several nodes at once: ROUNDS rounds (default 1000) of two callers entering
# one copy of the game at the same moment on two nodes, each through
# examples/door.sh with its defaults (DOOR_LOCK_HOLD unset). Each node has its
# own BBS_DIR (TORVANEK.CFG naming the shared game directories by absolute
# path, the notice files, a copy of door.sh) and its own caller's
# SFDOORS.DAT, written anew each round; the game directory is one. The game
# reads its caller's name from DOORFILE.SR line 1 as a door game does, a
# moment after it starts (GAME_DELAY seconds, default 0.02). It prints the
# rounds, the door runs that failed (a status other than 0), the games that
# read the other caller's name, and the time a round took.
#
#   bench/nodes.sh [ROUNDS]
#
# BENCH_BUILD: the release build dir (default build/release). BENCH_BEFORE_DOOR:
# an earlier door.sh to measure as well, run in the form it takes
# (door.sh GAMENUMBER GAMEDIR DOORFILE), with the same programs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-1000}
build=$(realpath -m "${BENCH_BUILD:-build/release}")
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

echo "== release build in $build"
cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF -DSTATIC_PROGRAMS=ON >/dev/null
cmake --build "$build" --target torvanek veskar >/dev/null

work=$(mktemp -d /tmp/bench-nodes-XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
mkdir -p "$work/bin"
cp "$build/limiter/torvanek" "$build/converter/veskar" "$work/bin/"
export PATH=$work/bin:$PATH
export TORVANEK_COM1=none TORVANEK_COM2=none TORVANEK_COM3=none TORVANEK_COM4=none
export REFUSAL_PAUSE=0
export GAME_DELAY=${GAME_DELAY:-0.02}
unset DOOR_LOCK_HOLD TORVANEK_DOOR_FILE VESKAR_LOG TORVANEK VESKAR
# The game: a moment after its start, it reads its caller's name.
export GAME_COMMAND='sleep "$GAME_DELAY"; IFS= read -r name <DOORFILE.SR; printf "%s\n" "${name%$'"'"'\r'"'"'}" >"$RESULT"'

# board SCRIPT FORM: a fresh board of two nodes over one game copy; the nodes
# run SCRIPT.
board() {
  rm -rf "$work/bbs"
  mkdir -p "$work/bbs/games/one" "$work/bbs/games/two"
  : >"$work/bbs/games/one/USER.SR"
  : >"$work/bbs/games/two/USER.SR"
  for node in 1 2; do
    local dir=$work/bbs/node$node
    mkdir -p "$dir"
    printf '0\r\nNOTICE\r\n%s\r\n%s\r\n' "$work/bbs/games/one" "$work/bbs/games/two" >"$dir/TORVANEK.CFG"
    cp "$root/examples/NOTICE.BBS" "$root/examples/NOTICE.CLR" "$dir/"
    cp "$1" "$dir/door.sh"
  done
}

# measure WHAT SCRIPT FORM: ROUNDS rounds on a fresh board; FORM "new" runs
# door.sh 1 DOORFILE, "old" door.sh 1 GAMEDIR DOORFILE.
measure() {
  local what=$1 form=$3 failed=0 swapped=0 round node start end
  board "$2"
  local bbs=$work/bbs
  start=$(date +%s.%N)
  # The children wait on a FIFO open for reading and writing: a line each
  # starts them, both at once.
  mkfifo "$bbs/go"
  exec 4<>"$bbs/go"
  for ((round = 1; round <= rounds; round++)); do
    for node in 1 2; do
      printf '%s\r\n' 1 "CALLER $node OF ROUND $round" 3 4 38400 1 45 8 9 FALSE >"$bbs/node$node/SFDOORS.DAT"
      rm -f "$bbs/node$node/result"
      (
        read -r -u 4 _
        exec 4>&-
        args=(1 "$bbs/node$node/SFDOORS.DAT")
        [ "$form" = new ] || args=(1 "$bbs/games/one" "$bbs/node$node/SFDOORS.DAT")
        RESULT=$bbs/node$node/result exec "$bbs/node$node/door.sh" "${args[@]}" >/dev/null 2>&1 </dev/null
      ) &
      eval "pid$node=\$!"
    done
    printf 'go\ngo\n' >&4
    for node in 1 2; do
      local pid_var=pid$node status=0
      wait "${!pid_var}" || status=$?
      if [ "$status" -ne 0 ]; then
        failed=$((failed + 1))
      elif [ "$(cat "$bbs/node$node/result" 2>/dev/null)" != "CALLER $node OF ROUND $round" ]; then
        swapped=$((swapped + 1))
      fi
    done
  done
  end=$(date +%s.%N)
  exec 4>&-
  printf '%s: %d rounds, %d of %d door runs failed, %d of the %d games that started read the other caller'"'"'s name, %.1f ms a round\n' \
    "$what" "$rounds" "$failed" $((2 * rounds)) "$swapped" $((2 * rounds - failed)) \
    "$(awk -v s="$start" -v e="$end" -v n="$rounds" 'BEGIN { print (e - s) * 1000 / n }')"
}

echo "== two nodes entering one copy at once, $rounds rounds, door.sh's defaults, the game reading after ${GAME_DELAY} s"
[ -z "${BENCH_BEFORE_DOOR:-}" ] || measure "before: $BENCH_BEFORE_DOOR" "$(realpath "$BENCH_BEFORE_DOOR")" old
measure "examples/door.sh 1 DOORFILE" "$root/examples/door.sh" new
measure "examples/door.sh 1 GAMEDIR DOORFILE" "$root/examples/door.sh" old

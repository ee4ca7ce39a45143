#!/usr/bin/env bash
# The door script for the copies of the game: the BBS runs it when a caller
# enters the door. torvanek decides whether the caller may enter the copy,
# veskar writes the game's drop file there, then the game starts there.
#
#   door.sh GAMENUMBER [DOORFILE [HANDLE]]
#
#   GAMENUMBER   the copy's number in TORVANEK.CFG (game 1 is line 3). The
#                copy's directory is the one on that game line, found as
#                torvanek's scan finds it (torvanek --game-dir GAMENUMBER), so
#                the copy judged and the copy started are always one.
#   DOORFILE     the door information file the BBS wrote for this caller:
#                SFDOORS.DAT, DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT,
#                told apart by its name in any case (default:
#                $TORVANEK_DOOR_FILE, else SFDOORS.DAT in BBS_DIR)
#   HANDLE       the caller's connected socket, by descriptor number, when the
#                BBS passes one (its "socket handle"): torvanek then reaches
#                the caller through it as COM port HANDLE_PORT (default 1,
#                which TORVANEK.CFG line 1 must name), TORVANEK_COMn=telnet:HANDLE.
#                GAME_COMMAND can use $handle too. Pass HANDLE also when the
#                BBS's DOOR32.SYS names the socket (line 1 2, or WWIV's 0,
#                line 2 the handle), so that the port is set like the others:
#                torvanek's rule that takes a DOOR32.SYS's socket for a port
#                left unset or empty is a fallback, not the recipe.
#
# The older form, door.sh GAMENUMBER GAMEDIR [DOORFILE [HANDLE]], still runs
# when GAMEDIR is the directory of that game line (the same directory however
# spelt: the same device and inode); any other GAMEDIR is refused with one
# line and status 2 before anything is run. A second argument whose name is
# not a door file's is taken as GAMEDIR.
#
# BBS_DIR is the directory that holds TORVANEK.CFG (default: the directory of
# this script, its real path when it is reached through a symbolic link);
# relative paths are taken from there. A BBS_DIR without TORVANEK.CFG is
# refused with one line before anything is run.
#
# Several nodes at once. Nothing is copied into a directory that another node
# shares: both programs read the caller's door file where the BBS wrote it,
# named by its absolute path in TORVANEK_DOOR_FILE (SFDOORS.DAT too). A door
# file that the door's user may not write, which both programs refuse to
# load, is copied into a directory of this run's own, removed at the end. The
# drop file is written and the game started under the copy's lock (flock(1)
# on .door.lock in the game's directory), so that a caller entering the same
# copy on another node at the same moment cannot overwrite DOORFILE.SR before
# this caller's game has read it. DOOR_LOCK_HOLD says how long the lock is
# held after the game starts:
#   unset    5 seconds, or until the game ends when that comes first: a door
#            game reads its drop file in its first moments, and 5 seconds
#            leave room for a slow start on a busy machine, while a second
#            caller entering the same copy waits no longer than that
#   SECONDS  that many seconds (a fraction too), or until the game ends
#   game     until the game ends
#   0        no lock at all (until this script's change, 0 took the lock and
#            let go of it as the game started); for a copy that only one node
#            ever runs
# A lock that another run holds is waited for 60 seconds at most.
#
# Exit status: 0 (or the game's own status) the game ran; 50 torvanek refused
# the caller or failed (its message says which), after REFUSAL_PAUSE; 1 veskar
# could not write the drop file; 2 this script could not run (usage, BBS_DIR,
# the game's directory, the lock, REFUSAL_PAUSE), with one line on standard
# error; above 128 a program was killed by a signal, or the script was, in
# the refusal's pause (129 a hang-up, 143 SIGTERM).
#
# Variables: TORVANEK, VESKAR (the programs; default: from PATH),
# VESKAR_OPTIONS (e.g. "/B" or "/T"), VESKAR_LOG (below), HANDLE_PORT,
# DOOR_LOCK_HOLD (above), GAME_COMMAND (below), BBS_DIR (above), and
# REFUSAL_PAUSE: the seconds to wait after torvanek's status 50 before the
# script ends, so that the refusal notice stays on the caller's screen while
# the BBS redraws its own (default 5; 0 for none). The wait reads nothing from
# the caller, and a hang-up or a signal ends it, and the script, at once.
# TORVANEK_CALLER_NAME reaches both programs as it is: set it to alias or
# real for a new board, so that every drop-file type gives one name.
# TORVANEK_COM1 to TORVANEK_COM4 reach torvanek as they are: set all four in
# the BBS's door command, each port that is not the caller's to none, so that
# none is left to what an unset one means, e.g. for a caller on standard
# input and output:
#   TORVANEK_COM1=stdio TORVANEK_COM2=none TORVANEK_COM3=none TORVANEK_COM4=none \
#     TORVANEK_CALLER_NAME=alias /bbs/door.sh 2 "$NODE/DOOR32.SYS"
set -u

# >>> Replace this placeholder with the command that starts your door game.
# >>> It runs in the game's directory, after DOORFILE.SR has been written there.
GAME_COMMAND=${GAME_COMMAND:-'echo "door.sh: (placeholder) the game would start now in $PWD"'}

TORVANEK=${TORVANEK:-torvanek}
VESKAR=${VESKAR:-veskar}
VESKAR_OPTIONS=${VESKAR_OPTIONS:-}
HANDLE_PORT=${HANDLE_PORT:-1}
hold=${DOOR_LOCK_HOLD:-5}
pause=${REFUSAL_PAUSE:-5}
# Where veskar's console lines go: to VESKAR_LOG when it is set; else to
# standard output as usual, unless torvanek keeps its own console lines off
# standard output because that is the caller's line (below): then to
# /dev/null, never to the caller (inetd points standard error there too).
VESKAR_LOG=${VESKAR_LOG:-}
case $VESKAR_LOG in
  '' | /*) ;;
  *) VESKAR_LOG=$PWD/$VESKAR_LOG ;;
esac

# refusal_pause: REFUSAL_PAUSE seconds after a refusal, so that the notice
# stays on the caller's screen: many BBSes clear the screen and redraw their
# menu the moment the door ends. Nothing is read from the caller (what the
# caller types stays for the BBS), and a hang-up or an ending signal ends the
# pause, and the script, at once.
refusal_pause() {
  [[ $pause =~ ^0+(\.0+)?$ ]] && return
  sleep "$pause" </dev/null >/dev/null 2>&1 &
  local sleeper=$!
  trap 'kill $sleeper 2>/dev/null; exit 129' HUP
  trap 'kill $sleeper 2>/dev/null; exit 130' INT
  trap 'kill $sleeper 2>/dev/null; exit 131' QUIT
  trap 'kill $sleeper 2>/dev/null; exit 143' TERM
  wait $sleeper
}

# stop WHY: this script cannot run; one line for the BBS's log.
stop() {
  echo "door.sh: $*" >&2
  exit 2
}

# is_door_file PATH: whether PATH names a door information file by its name.
# The names are the programs' own (the format table of shared/doorinfo.cc,
# which torvanek and veskar read a door file by), written again here because
# this is decided before anything runs; tests/door_script_e2e_test.cc holds
# the two to one another, name by name.
is_door_file() {
  case $(basename -- "$1" | tr a-z A-Z) in
    SFDOORS.DAT | DOOR32.SYS | DOOR.SYS | DORINFO?.DEF | CHAIN.TXT) return 0 ;;
  esac
  return 1
}

usage="usage: door.sh GAMENUMBER [DOORFILE [HANDLE]]"
[ $# -ge 1 ] || stop "$usage"
game=$1
given_dir=
if [ $# -ge 2 ] && ! is_door_file "$2"; then
  given_dir=$2
  shift
fi
[ $# -le 3 ] || stop "$usage"
door_info=${2:-${TORVANEK_DOOR_FILE:-SFDOORS.DAT}}
handle=${3:-}
[[ $hold =~ ^([0-9]+(\.[0-9]+)?|game)$ ]] || stop "DOOR_LOCK_HOLD=$hold: give seconds, game or 0"
[[ $pause =~ ^[0-9]+(\.[0-9]+)?$ ]] || stop "REFUSAL_PAUSE=$pause: give seconds, or 0 for none"
locked=true
[[ $hold =~ ^0+(\.0+)?$ ]] && locked=false

BBS_DIR=${BBS_DIR:-$(dirname -- "$(realpath -- "$0")")}
cd -- "$BBS_DIR" 2>/dev/null || stop "BBS_DIR $BBS_DIR: no such directory"

# The game's directory, as torvanek's scan finds the game line's: its own
# number rule and name lookup, so there is no second reading of TORVANEK.CFG
# here. Its one line ends with CR LF; a directory name may end with any byte.
dir_line=$("$TORVANEK" --game-dir "$game" </dev/null; echo ".$?")
dir_status=${dir_line##*.}
dir_line=${dir_line%.*}
dir_line=${dir_line%$'\r\n'}
if [ "$dir_status" != 0 ]; then
  dir_line=$(printf '%s' "$dir_line" | tr -d '\r' | tr -s '\n' ' ')
  dir_line=${dir_line# }
  stop "BBS_DIR $PWD, game $game: ${dir_line% }"
fi
game_dir=$dir_line
if [ -n "$given_dir" ] && ! [ "$given_dir" -ef "$game_dir" ]; then
  stop "GAMEDIR $given_dir is not game $game's directory $game_dir: give the game number alone"
fi

# The door file by its absolute path; one that the door's user may not
# write, or that has no write permission bit (which even root's run refuses),
# is read from a copy in a directory of this run's own. Which files the
# programs refuse to load so is their file layer's rule (both open the door
# file for reading and writing, and platform/dos/dosfile_posix.cc refuses a
# file with no write permission bit to every user); the test below asks the
# same two things of the file, and tests/door_script_e2e_test.cc runs such a
# file, as root and as another user.
case $door_info in
  /*) ;;
  *) door_info=$PWD/$door_info ;;
esac
if [ -f "$door_info" ] && { ! [ -w "$door_info" ] || [ -z "$(find -L "$door_info" -maxdepth 0 -perm /222)" ]; }; then
  private=$(mktemp -d) || stop "no directory of its own for a copy of $door_info"
  trap 'rm -rf -- "$private"' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  cat -- "$door_info" >"$private/$(basename -- "$door_info")" || stop "cannot copy $door_info"
  door_info=$private/$(basename -- "$door_info")
fi
export TORVANEK_DOOR_FILE=$door_info

# The BBS's socket is the caller's line. torvanek only writes to it and leaves
# it open, as it was, for the game.
if [ -n "$handle" ]; then
  export "TORVANEK_COM$HANDLE_PORT=telnet:$handle"
fi

# Whether standard output is the caller's line is torvanek's own rule (its
# settings, the door file's connection, a socket on standard output), which
# torvanek --console answers for this run, asked with the run's settings and
# descriptors: 0 when its console lines stay on standard output. It prints
# nothing.
"$TORVANEK" --console || VESKAR_LOG=${VESKAR_LOG:-/dev/null}

"$TORVANEK" "$game"
status=$?
case $status in
  0) ;;
  # 50: the caller already plays in another copy, or torvanek failed (its
  # message says which).
  50)
    refusal_pause
    exit 50
    ;;
  # Above 128: it was killed by a signal.
  *) exit $status ;;
esac

# One door run at a time from here to the game's start and DOOR_LOCK_HOLD
# after it: the lock is on descriptor 9, which neither program nor the game
# keeps.
if $locked; then
  lock=$game_dir/.door.lock
  { exec 9>>"$lock"; } 2>/dev/null || { exec 9<"$lock"; } 2>/dev/null || stop "cannot open the lock $lock"
  flock -w 60 9 || stop "the lock $lock stayed held for 60 seconds"
fi
cd -- "$game_dir" || stop "cannot enter $game_dir"
if [ -n "$VESKAR_LOG" ]; then
  "$VESKAR" $VESKAR_OPTIONS 9>&- >>"$VESKAR_LOG"
else
  "$VESKAR" $VESKAR_OPTIONS 9>&-
fi
status=$?
# 1: "Unable to create DOORFILE.SR"; the drop file is missing or partial, or
# as it was (it would not open, or another run held it locked too long).
[ $status -eq 0 ] || exit $status

# The lock goes SECONDS after the game started, or when it ends. The one who
# lets go holds no descriptor of the caller's.
releaser=
if $locked && [ "$hold" != game ]; then
  { sleep "$hold" 9>&-; flock -u 9; } </dev/null >/dev/null 2>&1 &
  releaser=$!
fi
eval "$GAME_COMMAND" 9>&-
status=$?
if [ -n "$releaser" ]; then
  flock -u 9
  kill "$releaser" 2>/dev/null
fi
exit $status

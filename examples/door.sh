#!/usr/bin/env bash
# The door script for one copy of the game: the BBS runs it when a caller
# enters the door. torvanek decides whether the caller may enter this copy,
# veskar writes the game's drop file, then the game starts.
#
#   door.sh GAMENUMBER GAMEDIR [DOORFILE [HANDLE]]
#
#   GAMENUMBER   the copy's number in TORVANEK.CFG (game 1 is line 3)
#   GAMEDIR      that copy's directory: DOORFILE.SR is written there and the
#                game starts there
#   DOORFILE     the door information file the BBS wrote for this caller:
#                SFDOORS.DAT, DOOR32.SYS, DOOR.SYS, DORINFOx.DEF or CHAIN.TXT
#                (default: $TORVANEK_DOOR_FILE, else SFDOORS.DAT in BBS_DIR)
#   HANDLE       the caller's connected socket, by descriptor number, when the
#                BBS passes one (its "socket handle"): torvanek then reaches
#                the caller through it as COM port HANDLE_PORT (default 1,
#                which TORVANEK.CFG line 1 must name), TORVANEK_COMn=telnet:HANDLE.
#                GAME_COMMAND can use $handle too. Not needed for a DOOR32.SYS
#                that names it (line 1 is 2, line 2 the handle): torvanek
#                takes it from there when TORVANEK_COMn is unset.
#
# Relative paths are taken from BBS_DIR, the directory that holds
# TORVANEK.CFG (default: this script's directory). Both programs read
# SFDOORS.DAT from the current directory, so the script copies an SFDOORS.DAT
# there; any other door file is named to both programs by its absolute path
# in TORVANEK_DOOR_FILE, and read where the BBS wrote it.
# Several nodes at once: give each node its own BBS_DIR with a copy of
# TORVANEK.CFG, the notice files named there, and absolute game directories.
#
# Two callers who enter the same copy on two nodes at the same moment: veskar
# locks DOORFILE.SR while it writes it, so the file is always one run's whole
# file, but one caller's game may still read the file that the other caller's
# run wrote last. DOOR_LOCK_HOLD=SECONDS lets one door run at a time write the
# drop file and start the game (flock(1) on .door.lock in GAMEDIR), and gives
# the lock up SECONDS after the game started: time enough for it to read
# DOORFILE.SR. DOOR_LOCK_HOLD=game holds it until the game ends. Unset: no
# such lock.
#
# Variables: TORVANEK, VESKAR (the programs; default: from PATH),
# VESKAR_OPTIONS (e.g. "/B" or "/T"), VESKAR_LOG (below), HANDLE_PORT,
# DOOR_LOCK_HOLD (above), GAME_COMMAND (below).
# TORVANEK_COM1 to TORVANEK_COM4, when set, reach torvanek as they are.
set -u

# >>> Replace this placeholder with the command that starts your door game.
# >>> It runs in GAMEDIR, after DOORFILE.SR has been written there.
GAME_COMMAND=${GAME_COMMAND:-'echo "door.sh: (placeholder) the game would start now in $PWD"'}

TORVANEK=${TORVANEK:-torvanek}
VESKAR=${VESKAR:-veskar}
VESKAR_OPTIONS=${VESKAR_OPTIONS:-}
HANDLE_PORT=${HANDLE_PORT:-1}
# Where veskar's console lines go. A port set to stdio or telnet:stdio makes
# standard output the caller's line, and inetd points standard error there
# too: then they go to VESKAR_LOG, by default /dev/null, and never to the
# caller. Otherwise they go to VESKAR_LOG when it is set, else to standard
# output as usual.
VESKAR_LOG=${VESKAR_LOG:-}
case " ${TORVANEK_COM1:-} ${TORVANEK_COM2:-} ${TORVANEK_COM3:-} ${TORVANEK_COM4:-} " in
  *' stdio '* | *' telnet:stdio '*) VESKAR_LOG=${VESKAR_LOG:-/dev/null} ;;
esac
case $VESKAR_LOG in
  '' | /*) ;;
  *) VESKAR_LOG=$PWD/$VESKAR_LOG ;;
esac
BBS_DIR=${BBS_DIR:-$(dirname "$0")}

if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: door.sh GAMENUMBER GAMEDIR [DOORFILE [HANDLE]]"
  exit 2
fi
game=$1
game_dir=$2
door_info=${3:-${TORVANEK_DOOR_FILE:-SFDOORS.DAT}}
handle=${4:-}

# The BBS's socket is the caller's line. torvanek only writes to it and leaves
# it open, as it was, for the game.
if [ -n "$handle" ]; then
  export "TORVANEK_COM$HANDLE_PORT=telnet:$handle"
fi

cd "$BBS_DIR" || exit 2

# Any door file but SFDOORS.DAT: both programs read it where it is.
door_name=$(basename "$door_info" | tr a-z A-Z)
if [ "$door_name" != SFDOORS.DAT ]; then
  case $door_info in
    /*) ;;
    *) door_info=$PWD/$door_info ;;
  esac
  export TORVANEK_DOOR_FILE=$door_info
else
  unset TORVANEK_DOOR_FILE
fi

# copy_door_info DIR: SFDOORS.DAT into DIR as a plain, writable file (both
# programs open it for reading and writing).
copy_door_info() {
  [ "$door_info" -ef "$1/SFDOORS.DAT" ] && return 0
  rm -f "$1/SFDOORS.DAT" && cat "$door_info" >"$1/SFDOORS.DAT"
}

[ -n "${TORVANEK_DOOR_FILE:-}" ] || copy_door_info . || exit 2
"$TORVANEK" "$game"
status=$?
# 50: the caller already plays in another copy, or torvanek failed (its
# message says which). Above 128: it was killed by a signal.
[ $status -eq 0 ] || exit $status

# One door run at a time from here to the game's start (see DOOR_LOCK_HOLD),
# the copy of SFDOORS.DAT into GAMEDIR included: the lock is on descriptor 9,
# which neither program nor the game keeps.
hold=${DOOR_LOCK_HOLD:-}
if [ -n "$hold" ]; then
  exec 9>>"$game_dir/.door.lock" || exit 2
  flock -w 60 9 || exit 2
fi
[ -n "${TORVANEK_DOOR_FILE:-}" ] || copy_door_info "$game_dir" || exit 2
cd "$game_dir" || exit 2
if [ -n "$VESKAR_LOG" ]; then
  "$VESKAR" $VESKAR_OPTIONS 9>&- >>"$VESKAR_LOG"
else
  "$VESKAR" $VESKAR_OPTIONS 9>&-
fi
status=$?
# 1: "Unable to create DOORFILE.SR"; the drop file is missing or partial, or
# as it was (it would not open, or another run held it locked too long).
[ $status -eq 0 ] || exit $status

case $hold in
  '' | game) ;;
  *) (sleep "$hold"; flock -u 9) & ;;
esac
eval "$GAME_COMMAND" 9>&-

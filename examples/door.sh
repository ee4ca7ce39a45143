#!/usr/bin/env bash
# The door script for one copy of the game: the BBS runs it when a caller
# enters the door. torvanek decides whether the caller may enter this copy,
# veskar writes the game's drop file, then the game starts.
#
#   door.sh GAMENUMBER GAMEDIR [SFDOORS.DAT [HANDLE]]
#
#   GAMENUMBER   the copy's number in TORVANEK.CFG (game 1 is line 3)
#   GAMEDIR      that copy's directory: DOORFILE.SR is written there and the
#                game starts there
#   SFDOORS.DAT  the door information file the BBS wrote for this caller
#                (default: SFDOORS.DAT in BBS_DIR)
#   HANDLE       the caller's connected socket, by descriptor number, when the
#                BBS passes one (its "socket handle"): torvanek then reaches
#                the caller through it as COM port HANDLE_PORT (default 1,
#                which TORVANEK.CFG line 1 must name), TORVANEK_COMn=telnet:HANDLE.
#                GAME_COMMAND can use $handle too.
#
# Relative paths are taken from BBS_DIR, the directory that holds
# TORVANEK.CFG (default: this script's directory). Both programs read their
# files from the current directory, so the script copies SFDOORS.DAT there.
# Several nodes at once: give each node its own BBS_DIR with a copy of
# TORVANEK.CFG, the notice files named there, and absolute game directories.
#
# Variables: TORVANEK, VESKAR (the programs; default: from PATH),
# VESKAR_OPTIONS (e.g. "/B" or "/T"), HANDLE_PORT, GAME_COMMAND (below).
# TORVANEK_COM1 to TORVANEK_COM4, when set, reach torvanek as they are.
set -u

# >>> Replace this placeholder with the command that starts your door game.
# >>> It runs in GAMEDIR, after DOORFILE.SR has been written there.
GAME_COMMAND=${GAME_COMMAND:-'echo "door.sh: (placeholder) the game would start now in $PWD"'}

TORVANEK=${TORVANEK:-torvanek}
VESKAR=${VESKAR:-veskar}
VESKAR_OPTIONS=${VESKAR_OPTIONS:-}
HANDLE_PORT=${HANDLE_PORT:-1}
BBS_DIR=${BBS_DIR:-$(dirname "$0")}

if [ $# -lt 2 ] || [ $# -gt 4 ]; then
  echo "usage: door.sh GAMENUMBER GAMEDIR [SFDOORS.DAT [HANDLE]]"
  exit 2
fi
game=$1
game_dir=$2
door_info=${3:-SFDOORS.DAT}
handle=${4:-}

# The BBS's socket is the caller's line. torvanek only writes to it and leaves
# it open, as it was, for the game.
if [ -n "$handle" ]; then
  export "TORVANEK_COM$HANDLE_PORT=telnet:$handle"
fi

cd "$BBS_DIR" || exit 2

# copy_door_info DIR: SFDOORS.DAT into DIR as a plain, writable file (both
# programs open it for reading and writing).
copy_door_info() {
  [ "$door_info" -ef "$1/SFDOORS.DAT" ] && return 0
  rm -f "$1/SFDOORS.DAT" && cat "$door_info" >"$1/SFDOORS.DAT"
}

copy_door_info . || exit 2
"$TORVANEK" "$game"
status=$?
# 50: the caller already plays in another copy, or torvanek failed (its
# message says which). Above 128: it was killed by a signal.
[ $status -eq 0 ] || exit $status

copy_door_info "$game_dir" || exit 2
cd "$game_dir" || exit 2
"$VESKAR" $VESKAR_OPTIONS
status=$?
# 1: "Unable to create DOORFILE.SR"; the drop file is missing or partial.
[ $status -eq 0 ] || exit $status

eval "$GAME_COMMAND"

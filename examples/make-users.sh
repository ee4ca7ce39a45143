#!/usr/bin/env bash
# Writes the example games' player files USER.SR: records of 512 bytes, each
# beginning with the player's name and padded with NUL bytes, as the door game
# keeps them. Run once; its output is committed beside it.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")"

# record NAME: one 512-byte player record.
record() {
  printf '%s' "$1"
  head -c $((512 - ${#1})) /dev/zero
}

# users FILE NAME...: a player file of one record per name.
users() {
  local file=$1
  shift
  for name in "$@"; do record "$name"; done >"$file"
}

users games/one/USER.SR 'CARL TANNER' 'DORA VANCE'
users games/two/USER.SR 'EMIL STROUD' 'FAY LINDQVIST' 'GUS ORR'
users games/Three/USER.SR 'Hana Ito' 'Rita Moss'

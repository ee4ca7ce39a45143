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
#   - the caller at the far end of a TCP socket: torvanek on it as stdio and
#     as fd:3 against cat of the same bytes, from the connect to the last byte
#     of the refusal notice, with and without TCP_NODELAY (bench/stdio_line.cc).
#
#   - the four figures that the programs' start-up and the caller's line are
#     held to, each for this build and the build before side by side: veskar
#     over /bin/true (target 1.0 at most), the typical scan over the chunk
#     reference (1.10 at most), the large scan's peak memory (1 MiB at most,
#     or the build before's own where /bin/true peaks above 1 MiB), and the
#     writes on a pseudo-terminal for the example refusal (one a text at most),
#     with the system calls of a veskar run (bench/syscalls.cc).
#
#   bench/run.sh [--figures] [RUNS]     --figures: those four alone
#
#   - the typical scan once more on a file server: the same board over sshfs,
#     its own and the kernel's caches off, to an sshd that this script starts
#     on 127.0.0.1 with a key pair and configuration of its own in a temporary
#     directory, against the chunk reference on the same mount. Each request
#     about a name is a round trip there. Skipped, with the reason, where
#     sshfs, sshd or FUSE is missing (this script installs nothing).
#
# The scans' boards name their games as sysops write them, in lower case, and
# one board names them in lower case over directories in mixed case on the
# disk, which only a listing finds.
#
# BENCH_BUILD: the release build dir (default build/release); BENCH_BEFORE and
# BENCH_BEFORE_VESKAR: a torvanek and a veskar to hold the example runs to as
# well (built from an earlier commit, to show that a change costs nothing
# there).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# No run may reach a serial device of this machine: an unset TORVANEK_COMn is
# /dev/ttyS(n-1). Every port is none, but where a run names the caller's line
# itself (the socket and pseudo-terminal runs below).
export TORVANEK_COM1=none TORVANEK_COM2=none TORVANEK_COM3=none TORVANEK_COM4=none
figures_only=
if [ "${1:-}" = --figures ]; then
  figures_only=1
  shift
fi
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
c++ -std=c++20 -O2 -o "$build/bench/stdio_line" bench/stdio_line.cc
c++ -std=c++20 -O2 -o "$build/bench/syscalls" bench/syscalls.cc
for p in "$torvanek" "$veskar"; do
  file -L "$p" 2>/dev/null | grep -q 'statically linked' || echo "note: $p is not statically linked"
done

work=$(mktemp -d /tmp/bench-XXXXXX)
mounted=
# Every way out unmounts the share and stops its sshd before the files go.
clean_up() {
  if [ -n "$mounted" ]; then
    fusermount3 -u "$mounted" 2>/dev/null || fusermount -u "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null
  fi
  [ ! -f "$work/share/sshd.pid" ] || kill "$(cat "$work/share/sshd.pid")" 2>/dev/null
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM HUP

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
veskar_before=()
if [ -n "${BENCH_BEFORE_VESKAR:-}" ]; then
  cp "$BENCH_BEFORE_VESKAR" "$work/bin/veskar.before"
  veskar_before=(-- before "$work/bin/veskar.before")
fi
# How a copy's pages came into the page cache moves its start-up by as much as
# the figures measure (identical copies ran 0.86 to 1.23 times /bin/true here):
# every copy is dropped from the cache and read back whole, so that all of them
# start alike, whatever wrote them.
for program in "$work"/bin/*; do
  dd if="$program" iflag=nocache count=0 status=none 2>/dev/null || true
  cat "$program" >/dev/null
done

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
# scan_bbs DIR GAMES RECORDS [LINE [ON_DISK]]: game lines LINE00, LINE01, ...
# (default g00 ...) over directories ON_DISK01 ... (default as the lines);
# sets users to the player files, from DIR.
scan_bbs() {
  local dir=$1 games=$2 records=$3 line=${4:-g} g
  local disk=${5:-$line}
  mkdir -p "$dir"
  {
    printf '0\r\nNOTICE\r\n%s00\r\n' "$line"
    for g in $(seq -w 1 "$games"); do printf '%s%s\r\n' "$line" "$g"; done
  } >"$dir/TORVANEK.CFG"
  printf '0\r\n%s\r\nx\r\nx\r\n2400\r\n1\r\n60\r\n0\r\n0\r\nFALSE\r\n' "$name" >"$dir/SFDOORS.DAT"
  users=()
  for g in $(seq -w 1 "$games"); do
    mkdir -p "$dir/$disk$g"
    for _ in $(seq 1 $((records / 100))); do cat "$block"; done >"$dir/$disk$g/USER.SR"
    users+=("$disk$g/USER.SR")
  done
}
scan_bbs "$work/big" 16 20000
big_users=("${users[@]}")
scan_bbs "$work/typical" 4 500
typical_users=("${users[@]}")
scan_bbs "$work/mixed" 4 500 games/trade Games/Trade
mixed_users=("${users[@]}")

# The share: the typical board served by an sshd of this script's own on
# 127.0.0.1 and mounted with sshfs, every cache off. share_skipped says why
# not, where it cannot be.
share_skipped=
share=$work/share
start_share() {
  local sshd port options
  sshd=$(command -v sshd || echo /usr/sbin/sshd)
  command -v sshfs >/dev/null || { share_skipped="no sshfs (apt-get install sshfs)"; return; }
  [ -x "$sshd" ] || { share_skipped="no sshd (apt-get install openssh-server)"; return; }
  command -v ssh-keygen >/dev/null || { share_skipped="no ssh-keygen (apt-get install openssh-client)"; return; }
  [ -c /dev/fuse ] || { share_skipped="no /dev/fuse: FUSE is not available here"; return; }
  command -v fusermount3 >/dev/null || command -v fusermount >/dev/null ||
    { share_skipped="no fusermount (apt-get install fuse3)"; return; }
  if [ "$(id -u)" = 0 ] && [ ! -d /run/sshd ]; then
    share_skipped="no /run/sshd, which sshd needs when it starts as root"
    return
  fi
  mkdir -p "$share/served" "$share/mnt"
  if ! ssh-keygen -q -t ed25519 -N '' -f "$share/host_key" || ! ssh-keygen -q -t ed25519 -N '' -f "$share/user_key"
  then
    share_skipped="ssh-keygen made no key pair"
    return
  fi
  cp "$share/user_key.pub" "$share/authorized_keys"
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])' \
    2>/dev/null || echo $((20000 + RANDOM % 20000)))
  printf '%s\n' "ListenAddress 127.0.0.1" "Port $port" "HostKey $share/host_key" \
    "AuthorizedKeysFile $share/authorized_keys" "PidFile $share/sshd.pid" "StrictModes no" "UsePAM no" \
    "PasswordAuthentication no" "KbdInteractiveAuthentication no" "PermitRootLogin prohibit-password" \
    "Subsystem sftp internal-sftp" >"$share/sshd_config"
  if ! "$sshd" -f "$share/sshd_config" -E "$share/sshd.log"; then
    share_skipped="sshd did not start: $(tail -1 "$share/sshd.log" 2>/dev/null)"
    return
  fi
  cp -r "$work/typical/." "$share/served/"
  options=IdentityFile=$share/user_key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,port=$port
  options+=,cache=no,dir_cache=no,entry_timeout=0,attr_timeout=0,negative_timeout=0
  for _ in 1 2 3 4 5; do
    if sshfs -o "$options" "127.0.0.1:$share/served" "$share/mnt" 2>"$share/sshfs.log"; then
      mounted=$share/mnt
      return
    fi
    sleep 0.2
  done
  share_skipped="sshfs did not mount: $(tail -1 "$share/sshfs.log")"
}
[ -n "$figures_only" ] || start_share
# A node of a multi-node BBS keeps its own directory (TORVANEK.CFG, the
# caller's SFDOORS.DAT) on its own disk and names the shared game directories
# by absolute paths, as examples/door.sh advises: the scan's player files are
# on the share, and so are the reference's. The whole board on the share is
# measured too.
node=$work/node
node_users=()
if [ -n "$mounted" ]; then
  mkdir -p "$node"
  cp "$work/typical/SFDOORS.DAT" "$node/"
  {
    printf '0\r\nNOTICE\r\n%s/g00\r\n' "$mounted"
    for user in "${typical_users[@]}"; do printf '%s/%s\r\n' "$mounted" "${user%/USER.SR}"; done
  } >"$node/TORVANEK.CFG"
  for user in "${typical_users[@]}"; do node_users+=("$mounted/$user"); done
fi

# The boards of --players: plain and hostile, 20,000 and 80,000 records a game.
for kind in plain hostile; do
  for records in 20000 80000; do
    [ -z "$figures_only" ] || continue
    mkdir -p "$work/$kind-$records"
    "$build/bench/players_board" "$work/$kind-$records" 16 "$records" "$kind" >"$work/$kind-$records/names"
  done
done
players_users=()
for g in $(seq -w 1 16); do players_users+=("G$g/USER.SR"); done

run() { "$work/bin/runner" "$runs" "$@"; }
reference=$work/bin/reference
if [ -z "$figures_only" ]; then
  echo "== $runs runs each, side by side"
  results=$work/results
  {
    run "$work/let-in" torvanek "$torvanek" 1 -- true /bin/true ${before[@]+"${before[@]}" 1} | sed 's/^/let-in /'
    run "$work/refused" torvanek "$torvanek" 2 -- true /bin/true ${before[@]+"${before[@]}" 2} | sed 's/^/refused /'
    run "$exact" torvanek "$torvanek" 1 -- true /bin/true ${before[@]+"${before[@]}" 1} | sed 's/^/exact /'
    run "$work/let-in" veskar "$veskar" -- true /bin/true ${veskar_before[@]+"${veskar_before[@]}"} | sed 's/^/veskar /'
    run "$work/big" torvanek "$torvanek" 1 -- chunk "$reference" chunk "$name" "${big_users[@]}" \
      -- per-record "$reference" record "$name" "${big_users[@]}" | sed 's/^/scan /'
    run "$work/typical" torvanek "$torvanek" 1 -- chunk "$reference" chunk "$name" "${typical_users[@]}" \
      -- per-record "$reference" record "$name" "${typical_users[@]}" ${before[@]+"${before[@]}" 1} |
      sed 's/^/typical /'
    run "$work/mixed" torvanek "$torvanek" 1 -- chunk "$reference" chunk "$name" "${mixed_users[@]}" | sed 's/^/mixed /'
    if [ -n "$mounted" ]; then
      run "$node" torvanek "$torvanek" 1 -- chunk "$reference" chunk "$name" "${node_users[@]}" \
        ${before[@]+"${before[@]}" 1} | sed 's/^/share /'
      run "$mounted" torvanek "$torvanek" 1 -- chunk "$reference" chunk "$name" "${typical_users[@]}" \
        ${before[@]+"${before[@]}" 1} | sed 's/^/share-all /'
    fi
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
      title["mixed"] = "torvanek, 4 x 500, directories in mixed case"
      title["share"] = "torvanek, 4 x 500, game directories on sshfs"
      title["share-all"] = "torvanek, 4 x 500, whole board on sshfs"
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
  [ -z "$share_skipped" ] || echo "share case skipped: $share_skipped"
  echo "ratio: the program's median time over the median of what it is held to; rounds: the median over the"
  echo "rounds of the same ratio within each round (targets: <= 1.0 against /bin/true, within 3 % of the build"
  echo "before, <= 1.05 against the chunk reference for the 16 x 20,000 scan and <= 1.10 for the 4 x 500 one,"
  echo "on the local disk and over sshfs; per-record shows the floor of one read per record); peak KiB: the"
  echo "program's own high-water mark (VmHWM) at its exit (target: under 1024; --players: at most 6.0 against"
  echo "the chunk reference, and at most 64 bytes a record beside its name)."
fi

# The caller on a TCP socket: the time from the connect to the last byte of
# the refusal notice, torvanek on the caller's socket as TORVANEK_COM1=stdio
# and as fd:3, against cat of the same bytes over the same kind of socket; the
# same with TCP_NODELAY on the door's end, as some BBSes set it
# (bench/stdio_line.cc; LINE_RUNS runs each, default RUNS).
line=$work/line
mkdir -p "$line"
cp -r "$work/refused/." "$line/"
printf '1\r\nNOTICE\r\ngames/one\r\ngames/two\r\ngames/three\r\n' >"$line/TORVANEK.CFG"
(cd "$line" && TORVANEK_COM1=none TORVANEK_COM2=none TORVANEK_COM3=none TORVANEK_COM4=none "$torvanek" 1 >"$work/notice" || true)
ports=(TORVANEK_COM2=none TORVANEK_COM3=none TORVANEK_COM4=none)
line_before=()
if [ -n "${BENCH_BEFORE:-}" ]; then
  line_before=(-- "torvanek fd:3, before" 3 env TORVANEK_COM1=fd:3 "${ports[@]}" "$work/bin/torvanek.before" 1)
fi
if [ -z "$figures_only" ]; then
  echo "== the caller on a TCP socket: $(wc -c <"$work/notice") bytes, connect to last byte (median s, segments in)"
  for nodelay in 0 1; do
    [ "$nodelay" = 1 ] && echo "-- with TCP_NODELAY on the door's end"
    NODELAY=$nodelay "$build/bench/stdio_line" "${LINE_RUNS:-$runs}" "$work/notice" "$line" \
      "torvanek stdio" stdio env TORVANEK_COM1=stdio "${ports[@]}" "$torvanek" 1 \
      -- "torvanek fd:3" 3 env TORVANEK_COM1=fd:3 "${ports[@]}" "$torvanek" 1 \
      ${line_before[@]+"${line_before[@]}"} \
      -- cat stdio cat "$work/notice"
  done
fi

# The four figures, this build and the build before side by side in the same
# rounds: each row's command that the others are held to runs first, so that
# the runner's per-round ratio is that command's time over each other's, and
# its inverse the figure (an odd number of runs: the median of the inverses is
# the inverse of the median).
figures=$work/figures
veskar_before_cmd=()
[ -z "${BENCH_BEFORE_VESKAR:-}" ] || veskar_before_cmd=(-- before "$work/bin/veskar.before")
scan_before_cmd=()
[ -z "${BENCH_BEFORE:-}" ] || scan_before_cmd=(-- before "$work/bin/torvanek.before" 1)
odd=$((runs | 1))
echo "== the four figures, $odd runs each, side by side"
{
  "$work/bin/runner" "$odd" "$work/let-in" true /bin/true -- now "$veskar" ${veskar_before_cmd[@]+"${veskar_before_cmd[@]}"} |
    sed 's/^/veskar /'
  "$work/bin/runner" "$odd" "$work/typical" chunk "$reference" chunk "$name" "${typical_users[@]}" \
    -- now "$torvanek" 1 ${scan_before_cmd[@]+"${scan_before_cmd[@]}"} | sed 's/^/typical /'
  "$work/bin/runner" 3 "$work/big" chunk "$reference" chunk "$name" "${big_users[@]}" \
    -- now "$torvanek" 1 ${scan_before_cmd[@]+"${scan_before_cmd[@]}"} | sed 's/^/big /'
  for who in now before; do
    program=$torvanek
    [ $who = now ] || program=${BENCH_BEFORE:+$work/bin/torvanek.before}
    [ -n "$program" ] || continue
    echo "pty $who $("$build/bench/syscalls" --pty "$line" "$program" 1)"
  done
  for who in now before; do
    program=$veskar
    [ $who = now ] || program=${BENCH_BEFORE_VESKAR:+$work/bin/veskar.before}
    [ -n "$program" ] || continue
    echo "calls $who $("$build/bench/syscalls" "$work/let-in" "$program")"
  done
} >"$figures"
awk '
  $1 == "veskar" && $2 == "true" { true_kib = $4 }
  $1 == "veskar" && $2 != "true" { veskar[$2] = sprintf("%.3f", 1 / $7) }
  $1 == "typical" && $2 != "chunk" { typical[$2] = sprintf("%.3f", 1 / $7) }
  $1 == "big" && $2 != "chunk" { peak[$2] = $4 }
  $1 == "pty" { pty[$2] = sprintf("%d writes, %d texts", $4, $5); bytes[$2] = $6 }
  $1 == "calls" { calls[$2] = $3 }
  END {
    target = true_kib > 1024 ? "<= before (true: " true_kib " KiB)" : "<= 1024"
    printf "%-48s %-26s %-22s %s\n", "figure", "target", "before", "now"
    printf "%-48s %-26s %-22s %s\n", "veskar / /bin/true", "<= 1.0", veskar["before"], veskar["now"]
    printf "%-48s %-26s %-22s %s\n", "torvanek, 4 x 500 / 64 KiB-pread reference", "<= 1.10", typical["before"],
           typical["now"]
    printf "%-48s %-26s %-22s %s\n", "peak KiB, torvanek, 16 x 20,000", target, peak["before"], peak["now"]
    printf "%-48s %-26s %-22s %s\n", "writes on a pty, example refusal", "<= 1 a text", pty["before"], pty["now"]
    printf "%-48s %-26s %-22s %s\n", "system calls, veskar on the example BBS", "", calls["before"], calls["now"]
    if (bytes["before"] != "" && bytes["before"] != bytes["now"])
      print "note: the callers got " bytes["before"] " and " bytes["now"] " bytes"
  }' "$figures"

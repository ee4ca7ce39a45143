#!/usr/bin/env bash
# Checks the install and the Debian package as a sysop takes them. With no
# ARCH, from the tree that the README's run command leaves, for this machine:
# scripts/example.sh builds a new build directory (without the tests), then
# cmake --install puts exactly the files it should under a scratch prefix, and
# cpack -G DEB builds the package there with nothing built in between. With an
# ARCH (amd64, arm64, armhf), the package as scripts/packages.sh ARCH builds
# it, with cmake/toolchain-ARCH.cmake, in build/release-ARCH, whose install
# is checked likewise. The package is then checked as a Debian user would take
# it: its control fields, its architecture among them, and the exact list of
# files it holds (dpkg-deb -I and -c), static and stripped programs of that
# architecture, man pages and changelog gzipped with -9n, the installed
# README's paths, and lintian. Then it unpacks the package into a scratch root
# and runs the example BBS from it as that README says (a foreign
# architecture's programs under the emulator that binfmt_misc hands them to):
# the set-up checks clean, the newcomer is let in and gets DOORFILE.SR, the
# regular is refused with 50, with the caller on standard input and output the
# caller gets none of veskar's lines, and a second door run into the same copy
# waits for the first one's lock.
# Without dpkg-deb (or lintian, or the emulator for a foreign package's
# programs) the check fails under CI and is skipped elsewhere (scripts/lib.sh).
#
#   scripts/check-package.sh [ARCH]       e.g. scripts/check-package.sh armhf
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

command -v dpkg-deb >/dev/null || missing_tool check-package "Debian package" "no dpkg-deb" "apt-get install dpkg"
have_lintian=true
command -v lintian >/dev/null || { have_lintian=false; skip_part check-package lintian "no lintian" "apt-get install lintian"; }
package=torvanek-veskar
doc=usr/share/doc/$package
version=$(sed -n 's/^project(torvanek_veskar VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
arch=${1:-}
if [ -z "$arch" ]; then
  arch=$(dpkg --print-architecture)
  build=$scratch/build
  built="installed after scripts/example.sh"
  echo "check-package: the run command's tree (scripts/example.sh in a new build directory), then cmake --install and cpack"
  BUILD_DIR=$build quietly "$scratch/example.log" scripts/example.sh
else
  build=build/release-$arch
  built="built by scripts/packages.sh $arch, installed from $build"
  quietly "$scratch/packages.log" scripts/packages.sh "$arch"
  grep -v '^packages: build/packages/' "$scratch/packages.log" | sed 's/^packages:/check-package:/'
fi
failed=0
fail() {
  echo "check-package: $*"
  failed=1
}

# What the package holds and what cmake --install puts under its prefix:
# exactly these files (the package's owned by root, with these modes).
sort >"$scratch/expected" <<EOF
-rwxr-xr-x usr/bin/torvanek
-rwxr-xr-x usr/bin/veskar
-rw-r--r-- usr/share/man/man1/torvanek.1.gz
-rw-r--r-- usr/share/man/man1/veskar.1.gz
-rw-r--r-- usr/share/man/man5/torvanek.cfg.5.gz
-rw-r--r-- usr/share/lintian/overrides/$package
-rw-r--r-- $doc/README
-rw-r--r-- $doc/changelog.gz
-rw-r--r-- $doc/copyright
-rw-r--r-- $doc/examples/NOTICE.BBS
-rw-r--r-- $doc/examples/NOTICE.CLR
-rw-r--r-- $doc/examples/TORVANEK.CFG
-rw-r--r-- $doc/examples/callers/newcomer/SFDOORS.DAT
-rw-r--r-- $doc/examples/callers/regular/DOOR.SYS
-rw-r--r-- $doc/examples/callers/regular/DOOR32.SYS
-rw-r--r-- $doc/examples/callers/regular/SFDOORS.DAT
-rwxr-xr-x $doc/examples/door.sh
-rw-r--r-- $doc/examples/games/Three/USER.SR
-rw-r--r-- $doc/examples/games/one/USER.SR
-rw-r--r-- $doc/examples/games/two/USER.SR
-rwxr-xr-x $doc/examples/make-users.sh
EOF

# cmake --install straight after the run command: every file, and no other.
installed=$scratch/installed
quietly "$scratch/install.log" cmake --install "$build" --prefix "$installed/usr" || fail "cmake --install failed"
(cd "$installed" && find . ! -type d | sed 's|^\./||' | sort) >"$scratch/installed-files"
if ! awk '{ print $2 }' "$scratch/expected" | sort | cmp -s - "$scratch/installed-files"; then
  fail "cmake --install does not put what it should (< expected, > installed):"
  awk '{ print $2 }' "$scratch/expected" | sort | diff - "$scratch/installed-files" | grep '^[<>]' | sed 's/^/  /' || true
fi

if [ "$build" = "$scratch/build" ]; then
  (cd "$build" && quietly "$scratch/cpack.log" cpack -G DEB) || fail "cpack -G DEB failed"
  deb=$(ls "$build"/${package}_*.deb)
else
  deb=build/packages/${package}_${version}_$arch.deb
fi

# The control fields. An empty Depends is right: the programs are static.
fields=$(dpkg-deb -f "$deb")
field() { printf '%s\n' "$fields" | sed -n "s/^$1: //p"; }
[ "$(field Package)" = $package ] || fail "Package is '$(field Package)', not $package"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = comm ] || fail "Section is '$(field Section)', not comm"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)', not optional"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ -z "$(field Depends)" ] || fail "Depends is '$(field Depends)'; static programs depend on nothing"

# What it holds: exactly the files above, owned by root, with those modes.
dpkg-deb -c "$deb" >"$scratch/contents"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $1, $6 }' "$scratch/contents" | sort >"$scratch/held"
if ! cmp -s "$scratch/expected" "$scratch/held"; then
  fail "the package does not hold what it should (< expected, > held):"
  diff "$scratch/expected" "$scratch/held" | grep '^[<>]' | sed 's/^/  /' || true
fi
awk '$2 != "root/root" { print "  " $6 " is owned by " $2 }' "$scratch/contents" | grep . && fail "files not owned by root"
awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print "  " $6 " has mode " $1 }' "$scratch/contents" | grep . &&
  fail "directories not 0755"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
# What readelf calls each architecture's machine, and its ABI flags.
declare -A machine=([amd64]="Advanced Micro Devices X86-64" [arm64]=AArch64 [armhf]=ARM)
declare -A abi=([amd64]="0x0" [arm64]="0x0" [armhf]="0x5000400, Version5 EABI, hard-float ABI")
for program in usr/bin/torvanek usr/bin/veskar; do
  readelf -S "$root/$program" >"$scratch/sections"
  ! grep -qE ' \.(symtab|debug_[a-z]*|comment) ' "$scratch/sections" || fail "$program is not stripped"
  readelf -h "$root/$program" >"$scratch/header"
  grep -qx " *Machine: *${machine[$arch]:-?}" "$scratch/header" ||
    fail "$program is not a program for $arch: $(sed -n 's/^ *Machine: *//p' "$scratch/header")"
  grep -qx " *Flags: *${abi[$arch]:-?}" "$scratch/header" ||
    fail "$program has the ABI flags $(sed -n 's/^ *Flags: *//p' "$scratch/header"), not ${abi[$arch]:-?}"
  readelf -ld "$root/$program" >"$scratch/segments"
  ! grep -qE 'INTERP|\(NEEDED\)' "$scratch/segments" || fail "$program is not linked statically"
done
# gzip -9n: a gzip header without file name (flag 08h) and with time stamp 0.
for file in usr/share/man/man1/torvanek.1.gz usr/share/man/man1/veskar.1.gz usr/share/man/man5/torvanek.cfg.5.gz \
            $doc/changelog.gz; do
  header=$(od -An -tx1 -N8 "$root/$file" | tr -d ' \n')
  gzip -t "$root/$file" 2>/dev/null || fail "$file is not gzipped"
  case $header in
    1f8b08[0-9a-f][0-9a-f]00000000) [ $((0x${header:6:2} & 8)) -eq 0 ] || fail "$file keeps its file name (gzip without -n)" ;;
    *) fail "$file: gzip header $header has a time stamp (gzip without -n)" ;;
  esac
done
gzip -dc "$root/$doc/changelog.gz" >"$scratch/changelog"
[[ $(head -1 "$scratch/changelog") == "$package ($version) "* ]] ||
  fail "changelog.gz does not start with the entry for $package $version"
grep -qs '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/$doc/copyright" ||
  fail "copyright is not in the machine-readable format"
# Every installed path that the README names is there.
for path in $(grep -o '/usr/[^ ,:)]*' "$root/$doc/README" | sort -u); do
  [ -e "$root$path" ] || fail "README names $path, which the package does not install"
done

if $have_lintian; then
  echo "check-package: running lintian"
  status=0
  # lintian leaves cache files in its TMPDIR: give it the scratch directory.
  TMPDIR=$scratch lintian --info --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
  grep -v 'running with root privileges is not recommended' "$scratch/lintian.log" >"$scratch/lintian.tags" || true
  if [ $status -ne 0 ]; then
    fail "lintian (status $status):"
    sed 's/^/  /' "$scratch/lintian.tags"
  elif [ -s "$scratch/lintian.tags" ]; then
    echo "check-package: lintian: no error or warning; its notes:"
    sed 's/^/  /' "$scratch/lintian.tags"
  fi
fi

# expect WHAT STATUS COMMAND...: runs the command with its output kept, and
# complains when it ends with another status.
expect() {
  local what=$1 want=$2 status=0
  shift 2
  "$@" >"$scratch/out" 2>&1 </dev/null || status=$?
  if [ "$status" -ne "$want" ]; then
    fail "$what: exit status $status, expected $want; its output:"
    cat -A "$scratch/out"
  fi
}

# The example BBS as the installed README has it tried: a scratch copy of the
# installed examples, door.sh with the programs from the package. No COM port
# of this machine is ever opened.
export TORVANEK_COM1=none TORVANEK_COM2=none TORVANEK_COM3=none TORVANEK_COM4=none
export REFUSAL_PAUSE=0
export PATH=$root/usr/bin:$PATH
# A foreign architecture's programs run only where the kernel hands them to an
# emulator (binfmt_misc; .ci/run registers qemu-user-static's).
status=0
"$root/usr/bin/veskar" --version >"$scratch/out" 2>&1 </dev/null || status=$?
if [ $status -eq 126 ] && [ "$arch" != "$(dpkg --print-architecture)" ]; then
  skip_part check-package "the example BBS run by the $arch programs" "no emulator runs $arch programs here" \
    "qemu-user-static and binfmt-support, registered by update-binfmts: bash .ci/run as root does it"
  [ "$failed" -eq 0 ] || { echo "check-package: FAILED ($deb)"; exit 1; }
  echo "check-package: $deb: as expected; its programs were not run"
  exit 0
fi
bbs=$scratch/bbs
cp -R "$root/$doc/examples" "$bbs"
expect "torvanek --check 1 in the example BBS" 0 sh -c 'cd "$1" && exec torvanek --check 1' sh "$bbs"
! grep -q '^fix: ' "$scratch/out" || fail "torvanek --check 1 found something to fix in the example BBS"
expect "torvanek --players in the example BBS" 0 sh -c 'cd "$1" && exec torvanek --players' sh "$bbs"
grep -q '^ok: 3 games, 7 records, 7 players, 0 refused' "$scratch/out" ||
  fail "torvanek --players does not find the example BBS's 7 players let in"
expect "door.sh 1 for the newcomer" 0 "$bbs/door.sh" 1 callers/newcomer/SFDOORS.DAT
printf '%s\r\n' 'ADA NEWCOMB' 0 1 -1 14400 1 45 >"$scratch/expected-drop"
if ! cmp -s "$scratch/expected-drop" "$bbs/games/one/DOORFILE.SR"; then
  fail "games/one/DOORFILE.SR is not the newcomer's drop file:"
  cat -A "$bbs/games/one/DOORFILE.SR" 2>&1 || true
fi
# The newcomer once more with the caller on standard input and output (a pipe
# here, as the BBS's socket would be): the caller gets the game's line alone,
# as veskar's lines go to VESKAR_LOG, by default /dev/null.
for log in "" "$scratch/veskar.log"; do
  rm -f "$bbs/games/one/DOORFILE.SR"
  (
    status=0
    TORVANEK_COM1=stdio VESKAR_LOG=$log "$bbs/door.sh" 1 callers/newcomer/SFDOORS.DAT \
      2>"$scratch/door.err" </dev/null || status=$?
    echo "$status" >"$scratch/status"
  ) | cat >"$scratch/caller"
  [ "$(cat "$scratch/status")" = 0 ] || fail "door.sh on stdio, VESKAR_LOG=$log: exit status $(cat "$scratch/status")"
  printf 'door.sh: (placeholder) the game would start now in %s\n' "$bbs/games/one" >"$scratch/expected-caller"
  if ! cmp -s "$scratch/expected-caller" "$scratch/caller"; then
    fail "door.sh on stdio, VESKAR_LOG=$log: the caller got more than the game's line:"
    cat -A "$scratch/caller"
  fi
done
grep -q '^DOORFILE.SR created' "$scratch/veskar.log" || fail "veskar's lines are not in VESKAR_LOG"
rm -f "$bbs/games/one/DOORFILE.SR"
expect "door.sh 1 for the regular" 50 "$bbs/door.sh" 1 callers/regular/SFDOORS.DAT
[ ! -e "$bbs/games/one/DOORFILE.SR" ] || fail "a DOORFILE.SR was written for the refused regular"

# DOOR_LOCK_HOLD=game: a second door run into the same copy waits, before it
# writes the drop file, until the first run's game has ended. The first game
# lasts until the word "go", which is given once the second run waits in its
# flock; the second game notes whether the first had ended by then.
export MARKS=$scratch/marks
mkdir "$MARKS"
# wait_for COMMAND...: true once the command succeeds, false after about 10 s.
wait_for() {
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || return 1
    sleep 0.05
  done
}
# waits_in_flock PID: whether a child of PID is flock(1).
waits_in_flock() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = flock ] && grep -qs "^PPid:[[:space:]]*$1\$" "$p/status" && return 0
  done
  return 1
}
DOOR_LOCK_HOLD=game GAME_COMMAND='touch "$MARKS/a-in"; n=0
  until [ -e "$MARKS/go" ] || [ $n -ge 200 ]; do sleep 0.05; n=$((n + 1)); done; touch "$MARKS/a-out"' \
  "$bbs/door.sh" 1 callers/newcomer/SFDOORS.DAT >"$scratch/first.out" 2>&1 </dev/null &
first=$!
wait_for [ -e "$MARKS/a-in" ] || fail "DOOR_LOCK_HOLD: the first run's game did not start"
DOOR_LOCK_HOLD=game GAME_COMMAND='[ ! -e "$MARKS/a-out" ] || touch "$MARKS/b-after"' \
  "$bbs/door.sh" 1 callers/newcomer/SFDOORS.DAT >"$scratch/second.out" 2>&1 </dev/null &
second=$!
wait_for waits_in_flock $second || fail "DOOR_LOCK_HOLD: the second run did not wait for the first one's lock"
touch "$MARKS/go"
for run in first second; do
  status=0
  wait "${!run}" || status=$?
  [ $status -eq 0 ] || { fail "DOOR_LOCK_HOLD: the $run run ended with $status:"; cat -A "$scratch/$run.out"; }
done
[ -e "$MARKS/b-after" ] || fail "DOOR_LOCK_HOLD: the second run's game started before the first one's ended"

if [ "$failed" -ne 0 ]; then
  echo "check-package: FAILED ($deb)"
  exit 1
fi
echo "check-package: $built; $(basename "$deb"): $(grep -c . "$scratch/held") files as expected;" \
  "Architecture $arch, Section comm, Priority optional, no Depends; static $arch programs, stripped," \
  "gzip -9n$($have_lintian && echo ', lintian clean'); the example BBS checked clean," \
  "the newcomer let in and the regular refused (50) by the installed door.sh, and DOOR_LOCK_HOLD=game" \
  "holding a second run until the first run's game ended"

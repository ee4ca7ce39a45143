#!/usr/bin/env bash
# Builds the Debian package with CPack, unpacks it into a scratch root, and
# runs the unpacked programs on a scratch copy of the example BBS: the
# newcomer is let in and gets DOORFILE.SR, the regular is refused with 50.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v dpkg-deb >/dev/null; then
  echo "check-package: dpkg-deb not found, package NOT checked (it comes with dpkg: apt-get install dpkg)"
  exit 0
fi
build=${BUILD_DIR:-build/release}
gen=()
[ -e "$build/CMakeCache.txt" ] || ! command -v ninja >/dev/null || gen=(-G Ninja)
cmake -S . -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -f "$build"/torvanek-veskar_*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log") || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$build"/torvanek-veskar_*.deb)
echo "check-package: built $deb"
dpkg-deb -f "$deb" Package Version Maintainer Depends | sed 's/^/  /'

root=$scratch/root
dpkg-deb -x "$deb" "$root"
failed=0
for file in usr/bin/torvanek usr/bin/veskar usr/share/man/man1/torvanek.1 \
            usr/share/man/man1/veskar.1 usr/share/man/man5/torvanek.cfg.5 \
            usr/share/doc/torvanek-veskar/examples/door.sh; do
  [ -s "$root/$file" ] || { echo "check-package: $file missing from the package"; failed=1; }
done

# expect WHAT STATUS COMMAND...: runs the command with its output kept, and
# complains when it ends with another status.
expect() {
  local what=$1 want=$2 status=0
  shift 2
  "$@" >"$scratch/out" 2>&1 </dev/null || status=$?
  if [ "$status" -eq "$want" ]; then
    echo "check-package: $what: exit status $status, as expected"
  else
    echo "check-package: $what: exit status $status, expected $want; its output:"
    cat -A "$scratch/out"
    failed=1
  fi
}

bbs=$scratch/bbs
cp -R examples "$bbs"
cd "$bbs"
cp callers/newcomer/SFDOORS.DAT .
expect "torvanek 1 for the newcomer" 0 "$root/usr/bin/torvanek" 1
cp SFDOORS.DAT games/one/
cd games/one
expect "veskar for the newcomer" 0 "$root/usr/bin/veskar"
cd "$bbs"
printf '%s\r\n' 'ADA NEWCOMB' 0 1 -1 14400 1 45 >"$scratch/expected"
if ! cmp -s "$scratch/expected" games/one/DOORFILE.SR; then
  echo "check-package: games/one/DOORFILE.SR is not the newcomer's drop file:"
  cat -A games/one/DOORFILE.SR 2>&1 || true
  failed=1
else
  echo "check-package: games/one/DOORFILE.SR written, seven lines with CR LF"
fi
cp callers/regular/SFDOORS.DAT .
expect "torvanek 1 for the regular" 50 "$root/usr/bin/torvanek" 1

if [ "$failed" -ne 0 ]; then
  echo "check-package: FAILED"
  exit 1
fi
echo "check-package: ok"

#!/usr/bin/env bash
# Holds the layers: the programs (limiter/, converter/) over shared/ over
# platform/, no include pointing up or across; inside platform/, host/ over
# pc/ over dos/, each including only from itself and the layers below; the
# test support (testing/) reached only from tests and standing on platform/
# alone; the end-to-end tests (tests/) included by nothing outside them. Prints every include that
# breaks this and fails. ctest runs it as the test "layers".
# Usage: scripts/check-layers.sh [source directory]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

folders=()
for folder in platform shared limiter converter testing tests fuzz bench; do
  [ -d "$folder" ] && folders+=("$folder")
done
find "${folders[@]}" -type f \( -name '*.cc' -o -name '*.h' \) | sort | xargs awk '
  BEGIN {
    # The folders whose headers the files of a folder may include.
    may["platform/dos"] = "platform/dos"
    may["platform/pc"] = "platform/dos platform/pc"
    may["platform/host"] = "platform/dos platform/pc platform/host"
    may["shared"] = "platform shared"
    may["limiter"] = "platform shared limiter"
    may["converter"] = "platform shared converter"
    may["testing"] = "platform testing"
    may["tests"] = "platform shared limiter converter testing tests"
    may["fuzz"] = may["bench"] = "platform shared limiter converter testing fuzz bench"
    for (f in may) known[f] = 1
    known["platform"] = 1
  }
  # A folder, and inside platform/ its layer: "platform/pc", "shared".
  function folder_of(path,   folder) {
    folder = path
    if (folder ~ /^platform\/[^\/]+\//) {
      sub(/^platform\//, "", folder)
      sub(/\/.*/, "", folder)
      return "platform/" folder
    }
    sub(/\/.*/, "", folder)
    return folder
  }
  FNR == 1 {
    from = folder_of(FILENAME)
    allowed = " " may[from] " "
    # A unit test beside its code may use the test support as well.
    if (FILENAME ~ /_test\.cc$/) allowed = allowed "testing "
  }
  /^[ \t]*#[ \t]*include[ \t]*["<]/ {
    target = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*["<]/, "", target)
    sub(/[">].*/, "", target)
    if (target ~ /\.\./) {
      printf "%s:%d: includes %s: a path with .. gets round the layers\n", FILENAME, FNR, target
      broken = 1
      next
    }
    if (target !~ /\//) next
    to = folder_of(target)
    # Above platform/, its layers count as one floor.
    if (to ~ /^platform\// && from !~ /^platform\//) to = "platform"
    if (!(to in known)) next
    if (index(allowed, " " to " ") == 0) {
      list = allowed
      gsub(/^ +| +$/, "", list)
      gsub(/ +/, "/ ", list)
      printf "%s:%d: includes %s, but may include only from %s/\n", FILENAME, FNR, target, list
      broken = 1
    }
  }
  END { exit broken }
' && echo "check-layers: every include keeps the layers" && exit 0

echo "check-layers: includes that break the layers (ARCHITECTURE.md has them)" >&2
exit 1

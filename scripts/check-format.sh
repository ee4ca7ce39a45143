#!/usr/bin/env bash
# Holds the layout of the C++ sources to .clang-format: prints every file that
# clang-format would change and fails. ctest runs it as the test "format".
# Formatters of other major versions lay some lines out differently, so the
# check runs only with the version the tree was formatted with, and is
# skipped (status 77) otherwise.
# Usage: scripts/check-format.sh [source directory]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

want=14
formatter=
for candidate in clang-format clang-format-$want; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q "version $want\."; then
    formatter=$candidate
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "check-format: skipped: no clang-format $want"
  exit 77
fi

bad=0
while IFS= read -r file; do
  if ! "$formatter" --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "check-format: $file differs from .clang-format (clang-format -i $file)"
    bad=1
  fi
done < <(git ls-files '*.cc' '*.h' 2>/dev/null || find platform shared limiter converter testing tests fuzz bench -name '*.cc' -o -name '*.h')
exit $bad

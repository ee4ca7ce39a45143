#!/usr/bin/env bash
# Renders every manual page with groff's warnings on; any warning fails.
# Without groff the check fails under CI and is skipped elsewhere
# (scripts/lib.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

pages=(limiter/torvanek.1 limiter/torvanek.cfg.5 converter/veskar.1)
command -v groff >/dev/null || missing_tool check-docs "manual pages" "no groff" "apt-get install groff-base"
failed=0
for page in "${pages[@]}"; do
  if [ ! -s "$page" ]; then
    echo "check-docs: $page: missing or empty"
    failed=1
    continue
  fi
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "check-docs: $page:"
    echo "$warnings"
    failed=1
  fi
done
if [ $failed -ne 0 ]; then
  echo "check-docs: FAILED"
  exit 1
fi
echo "check-docs: ${#pages[@]} manual pages rendered, no groff warning"

#!/usr/bin/env bash
# Renders every manual page with groff's warnings on; any warning fails.
# Without groff the check is skipped, saying so.
set -uo pipefail
cd "$(dirname "$0")/.."

pages=(limiter/torvanek.1 limiter/torvanek.cfg.5 converter/veskar.1)
if ! command -v groff >/dev/null; then
  echo "check-docs: groff not found, manual pages NOT checked (apt-get install groff-base)"
  exit 0
fi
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
  else
    echo "check-docs: $page: ok"
  fi
done
exit $failed

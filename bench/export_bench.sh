#!/bin/sh
# A 200-page Word and PDF export and a 5,000-row workbook against the libraries used on their own and, when
# installed, pandoc converting the same text to Word, in one run. Needs `npm ci` in web/. Fails when nothing was measured.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cd "$here/../web"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
NO_COLOR=1 npx vitest bench --run --root "$here/export" --environment node 2>&1 | tee "$out"
# A measured row names the variant and its operations per second; without all three exports' rows nothing ran.
rows=$(sed 's/\x1b\[[0-9;]*m//g' "$out" | grep -Ec "our export \(.*\) +[0-9][0-9.]* " || true)
if [ "$rows" -lt 3 ]; then
  echo "export_bench: nothing was measured" >&2
  exit 1
fi

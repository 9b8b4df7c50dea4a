#!/usr/bin/env bash
# A 1 GiB upload end to end as the page sends it (the host's upload_hash, then the page's tus client reading
# pieces through the host's upload_read) against curl sending the same file to the same tus endpoint of the
# stand-in, taking turns in one run (bench/upload-e2e/upload-e2e.mts). Needs `npm ci` in devserver/ and web/.
# The file lives in a private temporary folder and the stand-in in its own, both removed however the script
# ends; each round's stored objects are removed once measured. Fails unless every variant was measured.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_build.sh
build=build-bench-upload-e2e
bench_build "$build" upload_host_pipe -DCVA_BUILD_SHELL=OFF -DCVA_TEST_BUILD=OFF
work=$(mktemp -d)
server=
cleanup() {
  if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

head -c $((1 << 30)) /dev/urandom >"$work/bench.pdf"
(cd devserver && exec node node_modules/tsx/dist/cli.mjs src/bin.ts --port 0 --control >"$work/server.out") &
server=$!
for _ in $(seq 1 600); do
  grep -q '^{' "$work/server.out" 2>/dev/null && break
  sleep 0.1
done
start=$(grep -m1 '^{' "$work/server.out") || { echo "the stand-in did not start" >&2; exit 1; }
field() { node -e 'process.stdout.write(String(JSON.parse(process.argv[1])[process.argv[2]]))' "$start" "$1"; }
backend=$(field backendUrl)
ca=$(field caFile)
secret=$(curl -sS --cacert "$ca" "$backend/_devserver/info" | node -e 'process.stdin.on("data", (d) => process.stdout.write(JSON.parse(d).secretKey))')
NODE_EXTRA_CA_CERTS=$ca node devserver/node_modules/tsx/dist/cli.mjs --tsconfig web/tsconfig.json bench/upload-e2e/upload-e2e.mts \
  "$backend" "$(field publishableKey)" "$secret" "$work/bench.pdf" "$build/bench/upload_host_pipe" "${1:-3}"

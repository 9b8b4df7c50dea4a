#!/usr/bin/env bash
# Serving the page's largest script from the embedded store against `brotli -d` of the same stream, in one
# run. Needs the page's build (web/dist); extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target host_bench
exec build-bench/bench/host_bench --benchmark_filter='AssetStore|Brotli' "$@"

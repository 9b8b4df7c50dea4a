#!/usr/bin/env bash
# Serving the page's largest script from the embedded store against `brotli -d` of the same stream, in one
# run. Needs the page's build (web/dist); extra arguments go to Google Benchmark. Fails when nothing ran.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_build.sh
build=build-bench-asset-store
filter='AssetStore|Brotli'
bench_build "$build" host_bench -DCVA_BUILD_SHELL=ON -DCVA_TEST_BUILD=OFF
require_benchmarks "$build/bench/host_bench" "$filter"
exec "$build/bench/host_bench" --benchmark_filter="$filter" "$@"

#!/usr/bin/env bash
# Small calls beside a 140 MiB JSON call, through the ipc scheme as it is against the former main-thread
# handling, in one run under Xvfb. Needs the page's build (web/dist). Fails when nothing was measured.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_build.sh
build=build-bench-small-call
bench_build "$build" small_call_bench -DCVA_BUILD_SHELL=ON -DCVA_TEST_BUILD=OFF
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/small_call_bench"

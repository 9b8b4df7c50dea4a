#!/usr/bin/env bash
# Hashes one 1 GiB file through the upload_hash command, `openssl dgst -sha256` and `sha256sum`, interleaved in
# one run, and prints each median throughput and the command's share of openssl's. The file lives in a private
# temporary folder, removed however the script ends; the script fails unless all three were measured.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_build.sh
build=build-bench-upload-hash
filter='UploadHashCommand|PeerTool'
bench_build "$build" host_bench -DCVA_BUILD_SHELL=OFF -DCVA_TEST_BUILD=OFF
require_benchmarks "$build/bench/host_bench" "$filter"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

TMPDIR=$work "$build/bench/host_bench" --benchmark_filter="$filter" --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_format=csv \
  2>/dev/null | awk -F, '
    $1 ~ /_median"?$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/(iterations|real_time).*$/, "", name)
      rate[name] = $6 / 1048576; order[++n] = name
    }
    END {
      for (i = 1; i <= n; i++) printf "%-32s %8.0f MiB/s\n", order[i], rate[order[i]]
      ours = rate["BM_UploadHashCommand"]; openssl = rate["BM_PeerTool/openssl_dgst"]; sum = rate["BM_PeerTool/sha256sum"]
      if (ours <= 0 || openssl <= 0 || sum <= 0) { print "not every variant was measured" > "/dev/stderr"; exit 1 }
      printf "upload_hash / openssl dgst: %.2f\n", ours / openssl
      printf "upload_hash / sha256sum:    %.2f\n", ours / sum
    }'

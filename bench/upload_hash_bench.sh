#!/usr/bin/env bash
# Hashes one 1 GiB file in /tmp through the upload_hash command, `openssl dgst -sha256` and `sha256sum`,
# interleaved in one run, and prints each median throughput and the command's share of openssl's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCVA_BUILD_SHELL=OFF >/dev/null
cmake --build "$build" --target host_bench >/dev/null
trap 'rm -f /tmp/cva-upload-hash-bench.pdf' EXIT

"$build/bench/host_bench" --benchmark_filter='UploadHashCommand|PeerTool' --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true --benchmark_format=csv \
  2>/dev/null | awk -F, '
    $1 ~ /_median"?$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/(iterations|real_time).*$/, "", name)
      rate[name] = $6 / 1048576; order[++n] = name
    }
    END {
      for (i = 1; i <= n; i++) printf "%-32s %8.0f MiB/s\n", order[i], rate[order[i]]
      ours = rate["BM_UploadHashCommand"]; openssl = rate["BM_PeerTool/openssl_dgst"]; sum = rate["BM_PeerTool/sha256sum"]
      if (openssl > 0) printf "upload_hash / openssl dgst: %.2f\n", ours / openssl
      if (sum > 0) printf "upload_hash / sha256sum:    %.2f\n", ours / sum
    }'

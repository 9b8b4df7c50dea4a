/*
 * Compresses a batch of buffers in parallel and returns the streams in input order. Threads draw
 * positions from a shared counter, and each result lands at its input's own index, so scheduling
 * cannot affect the output. One failed compression fails the whole batch, after all workers have
 * finished.
 */
#include "brotli_streams.h"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <thread>

namespace cva::asset_tool {

namespace {

std::optional<Bytes> compress(const Bytes& input) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) return std::nullopt;
  Bytes stream(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, input.size(),
                             input.data(), &size, stream.data())) {
    return std::nullopt;
  }
  // The encoder has overwritten size, at first the buffer's capacity, with the length actually
  // written.
  stream.resize(size);
  return stream;
}

}  // namespace

ToolResult<std::vector<Bytes>> compress_streams(std::span<const Bytes* const> inputs) {
  if (inputs.empty()) return std::vector<Bytes>{};
  std::vector<std::optional<Bytes>> results(inputs.size());
  // The largest first, so that no long compression starts last and keeps the others waiting.
  std::vector<std::size_t> order(inputs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return inputs[a]->size() > inputs[b]->size(); });
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The atomic increment hands each position to one thread, so no two write the same result and
    // no lock is needed.
    for (std::size_t i = next++; i < order.size(); i = next++)
      results[order[i]] = compress(*inputs[order[i]]);
  };
  const std::size_t worker_count =
      std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, inputs.size());
  {
    // Leaving this scope joins the threads, which must happen before results is read. The calling
    // thread is a worker too, hence the loop from 1.
    std::vector<std::jthread> workers;
    for (std::size_t i = 1; i < worker_count; ++i) workers.emplace_back(work);
    work();
  }
  std::vector<Bytes> streams;
  streams.reserve(inputs.size());
  for (auto& result : results) {
    if (!result) return tool_error("Brotli compression failed");
    streams.push_back(std::move(*result));
  }
  return streams;
}

}  // namespace cva::asset_tool

#include "perfect_hash_builder.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>

namespace cva::asset_tool {

namespace {

// Five paths per displacement pair on average keeps the pair table small and the search short.
constexpr std::size_t kPathsPerBucket = 5;
constexpr int kMaxKeyAttempts = 1000;
// A fixed start makes the chosen key, and so the whole generated store, the same on every build.
constexpr std::uint64_t kFirstKeySeed = 0x2545f4914f6cdd1dULL;
constexpr std::size_t kFreeSlot = std::numeric_limits<std::size_t>::max();

std::uint64_t next_key(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

class Placement {
 public:
  Placement(std::span<const PathHash> hashes, std::size_t bucket_count)
      : hashes_(hashes),
        slot_items_(hashes.size(), kFreeSlot),
        tried_(hashes.size(), 0),
        displacements_(bucket_count, DisplacementPair{0, 0}) {}

  // Tries every pair in turn until the bucket's paths land on free slots, distinct among themselves.
  bool place(std::size_t bucket, std::span<const std::size_t> items) {
    const auto n = static_cast<std::uint32_t>(slot_items_.size());
    for (std::uint32_t d1 = 0; d1 < n; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n; ++d2) {
        if (fits(items, {d1, d2})) {
          for (std::size_t i = 0; i < items.size(); ++i) slot_items_[candidate_slots_[i]] = items[i];
          displacements_[bucket] = {d1, d2};
          return true;
        }
      }
    }
    return false;
  }

  PerfectHashLayout layout(std::uint64_t key) && {
    return {key, std::move(displacements_), std::move(slot_items_)};
  }

 private:
  bool fits(std::span<const std::size_t> items, DisplacementPair pair) {
    ++generation_;
    candidate_slots_.clear();
    for (std::size_t item : items) {
      const std::size_t slot = displaced_hash(hashes_[item], pair) % slot_items_.size();
      if (slot_items_[slot] != kFreeSlot || tried_[slot] == generation_) return false;
      tried_[slot] = generation_;
      candidate_slots_.push_back(slot);
    }
    return true;
  }

  std::span<const PathHash> hashes_;
  std::vector<std::size_t> slot_items_;
  std::vector<std::uint64_t> tried_;  // the generation in which a slot was last taken by the bucket on trial
  std::uint64_t generation_ = 0;
  std::vector<std::size_t> candidate_slots_;
  std::vector<DisplacementPair> displacements_;
};

std::optional<PerfectHashLayout> try_key(std::uint64_t key, std::span<const std::string_view> paths,
                                         std::size_t bucket_count) {
  std::vector<PathHash> hashes;
  hashes.reserve(paths.size());
  for (std::string_view path : paths) hashes.push_back(hash_path(key, path));

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < hashes.size(); ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  // The fullest buckets go first, while most slots are still free.
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  Placement placement(hashes, bucket_count);
  for (std::size_t bucket : order) {
    if (!buckets[bucket].empty() && !placement.place(bucket, buckets[bucket])) return std::nullopt;
  }
  return std::move(placement).layout(key);
}

}  // namespace

ToolResult<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> paths) {
  if (paths.empty()) return tool_error("no paths to index");
  if (paths.size() > std::numeric_limits<std::uint32_t>::max()) return tool_error("too many paths to index");
  const std::size_t bucket_count = (paths.size() + kPathsPerBucket - 1) / kPathsPerBucket;
  std::uint64_t seed = kFirstKeySeed;
  for (int attempt = 0; attempt < kMaxKeyAttempts; ++attempt) {
    if (auto layout = try_key(next_key(seed), paths, bucket_count)) return std::move(*layout);
  }
  return tool_error("no hash key placed every path in a slot of its own");
}

}  // namespace cva::asset_tool

#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/asset_store_hash.h"
#include "core/util.h"

namespace cva {

// A hash-and-displace perfect hash over paths: one hash, one table read and one comparison per lookup.
template <class Entry>
struct PerfectHashIndex {
  std::uint64_t key = 0;
  std::span<const DisplacementPair> displacements;
  std::span<const Entry> slots;

  // Allocates nothing; the entry answers only when its path equals `path` byte for byte.
  constexpr const Entry* find(std::string_view path) const {
    if (slots.empty() || displacements.empty()) return nullptr;
    const PathHash hash = hash_path(key, path);
    const DisplacementPair pair = displacements[hash.g % displacements.size()];
    const Entry& entry = slots[displaced_hash(hash, pair) % slots.size()];
    return entry.path == path ? &entry : nullptr;
  }
};

// One file of the page: its absolute path ("/index.html") and where its Brotli stream lies in the store's
// streams. Identical files point at the same stream.
struct AssetEntry {
  std::string_view path;
  std::uint32_t stream_offset;
  std::uint32_t stream_length;
};

// The content-security-policy hashes of one HTML page's inline scripts.
struct PageScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

// The page's files, compressed, with their index and script hashes. A read-only view of constant data that
// the asset-store generator emits at build time; the default store is empty.
class AssetStore {
 public:
  constexpr AssetStore() = default;
  constexpr AssetStore(PerfectHashIndex<AssetEntry> files, std::span<const std::uint8_t> streams,
                       std::span<const std::string_view> script_hashes,
                       PerfectHashIndex<PageScriptHashes> pages)
      : files_(files), streams_(streams), script_hashes_(script_hashes), pages_(pages) {}

  constexpr const AssetEntry* find(std::string_view path) const { return files_.find(path); }

  // The file's plain bytes; nothing when the path is not in the store or its stream does not decode.
  std::optional<Bytes> get(std::string_view path) const;

  // Every file, in slot order; with plain_bytes this iterates the store.
  constexpr std::span<const AssetEntry> entries() const { return files_.slots; }

  // Decompresses afresh on every call: nothing is cached.
  std::optional<Bytes> plain_bytes(const AssetEntry& entry) const;

  // The stored Brotli stream; empty when the entry points outside the streams.
  std::span<const std::uint8_t> stored_stream(const AssetEntry& entry) const;

  // One "'sha256-…'" source for every ".js" and ".mjs" file, equal files repeating their value.
  constexpr std::span<const std::string_view> script_hashes() const { return script_hashes_; }

  // The sources to add to `script-src` for the HTML page at `page_path`: the script hashes, then the page's
  // own inline-script hashes.
  std::vector<std::string_view> policy_hashes(std::string_view page_path) const;

 private:
  PerfectHashIndex<AssetEntry> files_;
  std::span<const std::uint8_t> streams_;
  std::span<const std::string_view> script_hashes_;
  PerfectHashIndex<PageScriptHashes> pages_;
};

}  // namespace cva

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "config/asset_store_hash.h"
#include "tool_result.h"

namespace cva::asset_tool {

struct PerfectHashLayout {
  std::uint64_t key = 0;
  std::vector<DisplacementPair> displacements;
  std::vector<std::size_t> slot_items;  // for every slot, the index of the path placed there
};

// Chooses a hash key and displacement pairs under which every path has a slot of its own. The same paths
// always give the same layout.
ToolResult<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> paths);

}  // namespace cva::asset_tool

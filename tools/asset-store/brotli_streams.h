#pragma once

#include <span>
#include <vector>

#include "core/util.h"
#include "tool_result.h"

namespace cva::asset_tool {

// Compresses every input into one complete Brotli stream at the highest quality, several inputs at a time;
// the streams come back in the inputs' order and are the same on every run.
ToolResult<std::vector<Bytes>> compress_streams(std::span<const Bytes* const> inputs);

}  // namespace cva::asset_tool

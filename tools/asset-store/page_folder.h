#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/util.h"
#include "tool_result.h"

namespace cva::asset_tool {

struct PageFile {
  std::string path;  // absolute in the page's address space: "/assets/index-BGUs6cC1.js"
  Bytes bytes;
};

// Every regular file below `folder`, sorted by path. A folder without "index.html" is no page and is refused.
ToolResult<std::vector<PageFile>> read_page_folder(const std::filesystem::path& folder);

}  // namespace cva::asset_tool

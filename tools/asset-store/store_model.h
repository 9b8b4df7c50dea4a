#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/util.h"
#include "page_folder.h"
#include "perfect_hash_builder.h"
#include "tool_result.h"

namespace cva::asset_tool {

struct StoredFile {
  std::string path;
  std::uint32_t stream_offset;
  std::uint32_t stream_length;
};

struct PageHashes {
  std::string path;
  std::vector<std::string> inline_script_hashes;
};

// Everything the generated store holds, tables already in slot order.
struct StoreModel {
  std::uint64_t file_key = 0;
  std::vector<DisplacementPair> file_displacements;
  std::vector<StoredFile> files;
  Bytes streams;  // every distinct file's stream once, back to back
  std::vector<std::string> script_hashes;
  std::uint64_t page_key = 0;
  std::vector<DisplacementPair> page_displacements;
  std::vector<PageHashes> pages;
};

// Compresses the files (identical files share one stream), indexes them and their HTML pages, and hashes
// their scripts.
ToolResult<StoreModel> build_store_model(std::span<const PageFile> files);

}  // namespace cva::asset_tool

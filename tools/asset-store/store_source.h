#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store_model.h"
#include "tool_result.h"

namespace cva::asset_tool {

// The C++ source of the store: constant tables and an accessor `const AssetStore& cva::<function>()`. The
// streams stay in their own file, which the source includes into the object with the assembler's .incbin, so
// a page of several megabytes compiles in moments.
ToolResult<std::string> store_source(const StoreModel& model, std::string_view function,
                                     const std::filesystem::path& streams_file);

}  // namespace cva::asset_tool

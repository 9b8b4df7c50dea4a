#pragma once

#include <string_view>
#include <vector>

namespace cva::asset_tool {

// The text of every inline <script> element of an HTML page (those without a src attribute), exactly as it
// stands between the start and end tags, which is what a policy hash covers. Comments are skipped.
std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace cva::asset_tool

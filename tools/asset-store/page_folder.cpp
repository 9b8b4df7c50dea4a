/*
 * Loads a built page folder into memory as address and content pairs. The first file that cannot
 * be read ends the walk with an error naming it, so a caller never receives part of a page.
 */
#include "page_folder.h"

#include <algorithm>

#include "core/file_io.h"

namespace cva::asset_tool {

namespace {

// Far above any page file; only guards the build against a stray huge file.
constexpr std::size_t kMaxFileBytes = 512ull << 20;

}  // namespace

ToolResult<std::vector<PageFile>> read_page_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_regular_file(folder / "index.html", ec)) {
    return tool_error((folder / "index.html").string() + " is missing: build the page first");
  }
  std::vector<PageFile> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    auto read = read_file_limited(it->path(), kMaxFileBytes);
    if (!read) return tool_error(it->path().string() + ": " + read.error().message());
    if (!*read) return tool_error(it->path().string() + ": vanished while reading");
    // With folder "out", the file "out/assets/a.js" becomes "/assets/a.js"; generic_string gives
    // forward slashes on every platform.
    files.push_back({"/" + it->path().lexically_relative(folder).generic_string(), std::move(**read)});
  }
  if (ec) return tool_error(folder.string() + ": " + ec.message());
  // Directory iteration has no specified order, so sorting keeps later results independent of the
  // file system.
  std::sort(files.begin(), files.end(), [](const PageFile& a, const PageFile& b) { return a.path < b.path; });
  return files;
}

}  // namespace cva::asset_tool

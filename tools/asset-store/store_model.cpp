/*
 * Builds the store's tables from the page's files in memory. Files are first reduced to distinct
 * contents, compressed and joined into one block, then indexed by path; HTML pages get a second
 * index of their own with their inline scripts' hashes. Both tables are written in the slot order
 * chosen by the perfect hash, so an entry's position is its slot.
 */
#include "store_model.h"

#include <limits>
#include <map>
#include <string_view>

#include "brotli_streams.h"
#include "config/content_security_policy.h"
#include "inline_scripts.h"

namespace cva::asset_tool {

namespace {

bool is_script(std::string_view path) {
  return path.ends_with(".js") || path.ends_with(".mjs");
}
bool is_html_page(std::string_view path) {
  return path.ends_with(".html");
}

std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <class Items>
std::vector<std::string_view> paths_of(const Items& items) {
  std::vector<std::string_view> paths;
  for (const auto& item : items) paths.push_back(item.path);
  return paths;
}

// For every file, the index of the first file with the same bytes.
std::vector<std::size_t> first_of_equals(std::span<const PageFile> files) {
  // The keys are views into the files' bytes, so nothing is copied, and the files must stay
  // unchanged while the map lives.
  std::map<std::string_view, std::size_t> first_by_bytes;
  std::vector<std::size_t> first;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // try_emplace leaves an existing entry alone, so the earliest index wins: contents A, B, A
    // give 0, 1, 0.
    first.push_back(first_by_bytes.try_emplace(as_text(files[i].bytes), i).first->second);
  }
  return first;
}

ToolResult<void> add_files(std::span<const PageFile> files, StoreModel& model) {
  const std::vector<std::size_t> first = first_of_equals(files);
  std::vector<const Bytes*> distinct;
  std::vector<std::size_t> stream_of(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (first[i] == i) {
      stream_of[i] = distinct.size();
      distinct.push_back(&files[i].bytes);
    } else {
      // The first equal file has a lower index, so its stream number is already set. For contents
      // A, A, B the numbers are 0, 0, 1, and only two buffers are compressed.
      stream_of[i] = stream_of[first[i]];
    }
  }
  auto streams = compress_streams(distinct);
  if (!streams) return streams.error();

  std::vector<std::uint32_t> offsets;
  for (const Bytes& stream : *streams) {
    // Checked before appending, so that every offset and length fits the 32-bit fields of
    // StoredFile.
    if (model.streams.size() + stream.size() > std::numeric_limits<std::uint32_t>::max()) {
      return tool_error("the compressed page exceeds 4 GiB");
    }
    offsets.push_back(static_cast<std::uint32_t>(model.streams.size()));
    model.streams.insert(model.streams.end(), stream.begin(), stream.end());
  }

  auto index = build_perfect_hash(paths_of(files));
  if (!index) return index.error();
  model.file_key = index->key;
  model.file_displacements = std::move(index->displacements);
  // slot_items lists file indices by slot: with 2, 0, 1 the third file is stored first. Duplicates
  // keep their own entries, with the same offset and length.
  for (std::size_t item : index->slot_items) {
    const std::size_t stream = stream_of[item];
    model.files.push_back(
        {files[item].path, offsets[stream], static_cast<std::uint32_t>((*streams)[stream].size())});
  }
  return {};
}

ToolResult<void> add_pages(std::span<const PageFile> files, StoreModel& model) {
  std::vector<PageHashes> pages;
  for (const PageFile& file : files) {
    if (!is_html_page(file.path)) continue;
    PageHashes page{file.path, {}};
    for (std::string_view script : inline_scripts(as_text(file.bytes))) {
      page.inline_script_hashes.push_back(script_hash_source(as_bytes(script)));
    }
    pages.push_back(std::move(page));
  }
  // An empty list is refused by build_perfect_hash, so the input needs at least one HTML page;
  // read_page_folder ensures this by requiring index.html.
  auto index = build_perfect_hash(paths_of(pages));
  if (!index) return index.error();
  model.page_key = index->key;
  model.page_displacements = std::move(index->displacements);
  // Every page sits in exactly one slot, so each is moved from only once.
  for (std::size_t item : index->slot_items) model.pages.push_back(std::move(pages[item]));
  return {};
}

}  // namespace

ToolResult<StoreModel> build_store_model(std::span<const PageFile> files) {
  StoreModel model;
  if (auto added = add_files(files, model); !added) return added.error();
  if (auto added = add_pages(files, model); !added) return added.error();
  for (const PageFile& file : files) {
    // These hashes cover whole script files and follow the order of the input, not the slots.
    if (is_script(file.path)) model.script_hashes.push_back(script_hash_source(file.bytes));
  }
  return model;
}

}  // namespace cva::asset_tool

#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/asset_store.h"
#include "config/content_security_policy.h"
#include "support/test_support.h"

namespace cva::test {

// Every file below `folder` is in the store under its absolute path and decompresses to its bytes, and the
// store holds nothing else.
inline void expect_store_matches_folder(const AssetStore& store, const std::filesystem::path& folder) {
  std::size_t files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    ++files;
    const std::string path = "/" + item.path().lexically_relative(folder).generic_string();
    const std::optional<Bytes> plain = store.get(path);
    ASSERT_TRUE(plain) << path;
    const std::string source = read_text(item.path());
    EXPECT_EQ(std::string(plain->begin(), plain->end()), source) << path;
  }
  EXPECT_GT(files, 0u);
  EXPECT_EQ(store.entries().size(), files);
}

// The script hashes are exactly one per ".js"/".mjs" file of the store, each the hash of that file's bytes.
inline void expect_script_hashes_match_scripts(const AssetStore& store) {
  std::vector<std::string> from_files;
  for (const AssetEntry& entry : store.entries()) {
    if (!entry.path.ends_with(".js") && !entry.path.ends_with(".mjs")) continue;
    const std::optional<Bytes> plain = store.plain_bytes(entry);
    ASSERT_TRUE(plain) << entry.path;
    from_files.push_back(script_hash_source(*plain));
  }
  std::vector<std::string> stored(store.script_hashes().begin(), store.script_hashes().end());
  std::sort(from_files.begin(), from_files.end());
  std::sort(stored.begin(), stored.end());
  EXPECT_FALSE(stored.empty());
  EXPECT_EQ(stored, from_files);
}

}  // namespace cva::test

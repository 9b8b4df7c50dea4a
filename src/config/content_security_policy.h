#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/asset_store.h"

namespace cva {

// The built-in policy, exactly as it stands in content-security-policy.txt.
std::string_view built_in_content_security_policy();

// The policy sent with the HTML page at `page_path`: the built-in text with the store's hashes for that page
// added to the end of `script-src`.
std::string content_security_policy(const AssetStore& store, std::string_view page_path);

// "'sha256-" + the standard base64 of the SHA-256 of `bytes` + "'": the source that allows exactly this
// script.
std::string script_hash_source(std::span<const std::uint8_t> bytes);

}  // namespace cva

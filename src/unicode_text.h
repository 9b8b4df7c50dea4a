#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace cva {

// UTF-8 text as Unicode scalar values; each byte of an invalid sequence becomes U+FFFD.
std::u32string decode_utf8_lossy(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// A path as text for the page: its bytes as UTF-8, with U+FFFD where they are not valid UTF-8.
std::string path_text(const std::filesystem::path& path);

}  // namespace cva

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret.h"

namespace cva {

using Bytes = std::vector<std::uint8_t>;

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Two lowercase hex digits per byte, high half first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// Whole seconds since the Unix epoch; a time before 1970 gives 0.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point time);
std::uint64_t unix_time_now();

// Unpadded base64url.
std::string encode_base64url(std::span<const std::uint8_t> bytes);

// Strict unpadded base64url: no "=", no white space, no single character in the last group, unused bits zero.
std::optional<Bytes> decode_base64url(std::string_view text);

// Strict unpadded base64url of exactly `expected_length` decoded bytes; anything else is refused.
std::optional<SecretBytes> decode_base64url_exact(std::string_view text, std::size_t expected_length);

// Bytes from the operating system's random source.
void random_bytes(std::span<std::uint8_t> out);

}  // namespace cva

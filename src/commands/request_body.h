#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/util.h"

namespace cva {

// Enough for the largest JSON call (a 100 MiB file as base64url) and far below what would exhaust memory.
inline constexpr std::size_t kMaxRequestBodyBytes = 160u << 20;

// The transport names a body's length in this header, as a page cannot set Content-Length.
inline constexpr char kBodyLengthHeader[] = "Cva-Body-Length";

// Reads into `into` and answers how many bytes it read: 0 at the end, negative on a failure.
using BodyRead = std::function<std::ptrdiff_t(std::span<std::uint8_t> into)>;

// A declared length, or nothing when the text is not a plain decimal number.
std::optional<std::uint64_t> parse_body_length(std::string_view text);

// The whole body, or nothing when it is over the limit (declared or read) or cannot be read. The buffer is
// sized from the declared length; a body that outgrows it moves to a larger buffer and the old one is wiped,
// as it may hold a secret. On failure every byte read so far is wiped.
std::optional<Bytes> read_request_body(std::optional<std::uint64_t> declared_length, const BodyRead& read);

// Zeroes the bytes, then releases them.
void wipe_bytes(Bytes& bytes);

}  // namespace cva

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cva {

// The length the page's JavaScript sees, in UTF-16 code units.
inline constexpr std::size_t kMaxBackendUrlUnits = 2048;

// The company server's base address reduced to its one canonical text: "https://", the host as the WHATWG URL
// parser serialises it, and ":port" unless the port is 443; no credentials, path, query or fragment. Nothing
// when the text is not such an address.
std::optional<std::string> normalize_backend_url(std::string_view text);

// Whether the text is accepted and already is its own canonical form, byte for byte.
bool is_canonical_backend_url(std::string_view text);

}  // namespace cva

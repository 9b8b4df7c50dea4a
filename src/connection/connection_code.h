#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/app_error.h"
#include "core/secret.h"

namespace cva {

inline constexpr std::string_view kConnectionCodePrefix = "CVAC1-";
inline constexpr std::size_t kMaxConnectionCodeBytes = 2048;
inline constexpr std::size_t kMaxPublishableKeyBytes = 512;
inline constexpr std::size_t kConnectionSecretBytes = 32;

// A PC connection code: "CVAC1-" and the unpadded base64url of {"v": 1, "backendUrl", "publishableKey",
// "secret"}. The secret is kept as the base64url text that stood in the code.
struct ConnectionCode {
  std::string backend_url;
  std::string publishable_key;
  SecretString secret;
};

// Every failure of decoding or checking is "INVALID_CODE". Nothing is trimmed.
Result<ConnectionCode> parse_connection_code(std::string_view code);

// 1 to 512 bytes, each an ASCII letter or digit, ".", "_" or "-".
bool is_valid_publishable_key(std::string_view key);

}  // namespace cva

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/secret.h"

namespace cva {

inline constexpr std::size_t kMaxOAuthCodeCharacters = 2048;

// What one request to the loopback listener brought back.
struct OAuthCallback {
  enum class Kind : std::uint8_t { code, provider_error, bad_request };
  Kind kind = Kind::bad_request;
  SecretString code;  // for Kind::code
};

// Reads "GET /oauth/callback?... HTTP/1.x" and decides on its code, state and error members. Only a state
// equal to `expected_state` counts; it is compared in constant time, since it stands between the browser's
// return and a forged one.
OAuthCallback parse_oauth_callback(std::string_view request, std::string_view expected_state);

// The whole HTTP answer to the browser for an outcome: the closing page for a code or a provider error,
// "400 Bad Request" otherwise.
std::string oauth_callback_answer(OAuthCallback::Kind kind);

}  // namespace cva

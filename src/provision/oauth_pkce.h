#pragma once

#include <cstdint>
#include <string_view>

#include "core/secret.h"

namespace cva {

// 32 bytes from the system's random source as unpadded base64url: 43 characters.
inline constexpr std::size_t kPkceRandomBytes = 32;
SecretString pkce_random_text();

// The S256 challenge of a verifier: unpadded base64url of the SHA-256 of its bytes.
SecretString pkce_challenge(std::string_view verifier);

// The listener's port in decimal, ".", then fresh random text; the broker finds the port in it.
SecretString oauth_state_text(std::uint16_t port);

struct AuthorizeParams {
  std::string_view client_id;
  std::string_view redirect_uri;
  std::string_view state;
  std::string_view code_challenge;
};

// The authorisation address with client_id, redirect_uri, response_type, state, code_challenge and
// code_challenge_method appended as form-encoded query pairs in that order.
SecretString build_authorize_url(std::string_view authorize_address, const AuthorizeParams& params);

}  // namespace cva

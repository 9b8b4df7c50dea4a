/*
 * Prepares the values of an OAuth sign-in with PKCE: random verifier text, its SHA-256 challenge,
 * the state carrying the listener's port, and the authorisation address that joins them. Random
 * bytes and digests go through one base64url helper, and intermediate copies in ordinary buffers
 * are wiped once they are in a secret string.
 */
#include "provision/oauth_pkce.h"

#include <openssl/sha.h>

#include <array>
#include <string>

#include "core/util.h"

namespace cva {
namespace {

SecretString base64url_secret(std::span<const std::uint8_t> bytes) {
  std::string encoded = encode_base64url(bytes);
  SecretString text(encoded);
  secure_zero(encoded.data(), encoded.size());
  return text;
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space is "+", every other byte %XX.
void append_form_encoded(SecretString& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : value) {
    // The shifts and masks below index the hex table, so the byte has to be unsigned; where char
    // is signed, a byte from 0x80 up would give a negative index. "/" (0x2F) becomes "%2F", and a
    // multi-byte character is escaped byte by byte.
    const auto u = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                       c == '-' || c == '.' || c == '_';
    if (plain) {
      out.append(std::string_view(&c, 1));
    } else if (c == ' ') {
      out.append("+");
    } else {
      const char escaped[3] = {'%', kHex[u >> 4], kHex[u & 0x0F]};
      out.append(std::string_view(escaped, 3));
    }
  }
}

}  // namespace

SecretString pkce_random_text() {
  SecretBytes raw(kPkceRandomBytes);
  random_bytes(raw.span());
  return base64url_secret(raw.span());
}

SecretString pkce_challenge(std::string_view verifier) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  // Hashes the verifier's text, not the random bytes behind it, because the text is what is
  // presented at the exchange.
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  SecretString challenge = base64url_secret(digest);
  secure_zero(digest.data(), digest.size());
  return challenge;
}

SecretString oauth_state_text(std::uint16_t port) {
  // Port 50000 gives "50000." and 43 random characters, 49 in all.
  SecretString state(std::to_string(port));
  state.append(".");
  state.append(pkce_random_text().view());
  return state;
}

SecretString build_authorize_url(std::string_view authorize_address, const AuthorizeParams& params) {
  SecretString url(authorize_address);
  const std::size_t query = authorize_address.find('?');
  // An address without "?" gets one, an address ending in its "?" takes the first pair directly,
  // and "authorize?a=1" continues with "&".
  bool first = query == std::string_view::npos || query + 1 == authorize_address.size();
  if (query == std::string_view::npos) url.append("?");
  const auto pair = [&](std::string_view name, std::string_view value) {
    if (!first) url.append("&");
    first = false;
    append_form_encoded(url, name);
    url.append("=");
    append_form_encoded(url, value);
  };
  pair("client_id", params.client_id);
  pair("redirect_uri", params.redirect_uri);
  pair("response_type", "code");
  pair("state", params.state);
  pair("code_challenge", params.code_challenge);
  pair("code_challenge_method", "S256");
  return url;
}

}  // namespace cva

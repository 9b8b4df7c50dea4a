#include "connection/connection_code.h"

#include "connection/backend_url.h"
#include "connection/connection_json.h"
#include "core/util.h"

namespace cva {
namespace {

constexpr std::uint64_t kConnectionCodeVersion = 1;

// The decoded length of unpadded base64; nothing for a length no encoding has.
std::optional<std::size_t> unpadded_base64_decoded_length(std::size_t characters) {
  if (characters % 4 == 1) return std::nullopt;
  return characters / 4 * 3 + (characters % 4 == 0 ? 0 : characters % 4 - 1);
}

}  // namespace

bool is_valid_publishable_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxPublishableKeyBytes) return false;
  for (char c : key) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

Result<ConnectionCode> parse_connection_code(std::string_view code) {
  const auto invalid = AppError::invalid_code();
  if (code.size() > kMaxConnectionCodeBytes) return invalid;
  if (!code.starts_with(kConnectionCodePrefix) || code.size() == kConnectionCodePrefix.size()) return invalid;
  const std::string_view payload = code.substr(kConnectionCodePrefix.size());
  const auto payload_bytes = unpadded_base64_decoded_length(payload.size());
  if (!payload_bytes) return invalid;
  const auto json = decode_base64url_exact(payload, *payload_bytes);
  if (!json) return invalid;

  const auto object = FlatJsonObject::parse(json->span());
  if (!object || !object->has_exactly({"v", "backendUrl", "publishableKey", "secret"})) return invalid;
  const std::uint64_t* version = object->integer("v");
  const SecretString* backend_url = object->string("backendUrl");
  const SecretString* publishable_key = object->string("publishableKey");
  const SecretString* secret = object->string("secret");
  if (!version || !backend_url || !publishable_key || !secret) return invalid;
  if (*version != kConnectionCodeVersion) return invalid;
  if (!is_canonical_backend_url(backend_url->view())) return invalid;
  if (!is_valid_publishable_key(publishable_key->view())) return invalid;
  if (!decode_base64url_exact(secret->view(), kConnectionSecretBytes)) return invalid;
  return ConnectionCode{std::string(backend_url->view()), std::string(publishable_key->view()),
                        SecretString(secret->view())};
}

}  // namespace cva

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cva {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// The key of a minisign public key file given in standard base64, as the updater's settings carry it: an
// untrusted-comment line, then the key line. Nothing for any other text.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view key_file_base64);

// The trusted comment of a minisign signature file (given in standard base64, as a release manifest carries
// it) when the signature is made by `key` over `data` and its global signature covers that comment. Only the
// prehashed form (Ed25519 over the BLAKE2b-512 of the data) is accepted, as minisign writes by default.
std::optional<std::string> verify_minisign(std::span<const std::uint8_t> data,
                                           std::string_view signature_base64, const MinisignPublicKey& key);

}  // namespace cva

/*
 * Reads minisign key and signature files and checks release data against them. Both arrive as
 * base64 of a whole text file whose key and signature lines are base64 again, so decoding happens
 * twice, with lines_of splitting the text in between. verify_minisign first checks the form and
 * the key id, then the signature over the data's hash, then the one over the comment, and hands
 * out the comment only when both hold.
 */
#include "desktop/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace cva {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;        // algorithm, key id, public key
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;  // algorithm, key id, signature
// No signature file or key file comes near this; it bounds the decoding of untrusted text.
constexpr std::size_t kMaxFileChars = 8192;

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() > kMaxFileChars) return std::nullopt;
  // Room for the longest possible result: the 56 characters of a key line get 45 bytes and fill
  // 42.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // No ignored characters and no end pointer make this strict: a space, a line break or leftover
  // text fails the decoding instead of being skipped.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines without their line ends; a last line may lack its "\n".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // The lines are views into the given text, which must outlive them. A final "\n" adds no empty
    // line, but an empty line in the middle counts.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

std::optional<std::string> decoded_file(std::string_view file_base64) {
  const auto bytes = decode_base64(file_base64);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view key_file_base64) {
  if (sodium_init() < 0) return std::nullopt;
  const auto file = decoded_file(key_file_base64);
  if (!file) return std::nullopt;
  const auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  const auto key_line = decode_base64(lines[1]);
  if (!key_line || key_line->size() != kKeyLineBytes || (*key_line)[0] != 'E' || (*key_line)[1] != 'd')
    return std::nullopt;
  MinisignPublicKey key;
  // The key id follows the two algorithm letters at byte 2, and the public key follows the id at
  // byte 10.
  std::copy_n(key_line->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(key_line->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

std::optional<std::string> verify_minisign(std::span<const std::uint8_t> data,
                                           std::string_view signature_base64, const MinisignPublicKey& key) {
  if (sodium_init() < 0) return std::nullopt;
  const auto file = decoded_file(signature_base64);
  if (!file) return std::nullopt;
  const auto lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
    return std::nullopt;
  const auto signature_line = decode_base64(lines[1]);
  const auto global_signature = decode_base64(lines[3]);
  if (!signature_line || signature_line->size() != kSignatureLineBytes || !global_signature ||
      global_signature->size() != crypto_sign_BYTES) {
    return std::nullopt;
  }
  // "ED" is the prehashed form; the legacy "Ed" signs the whole file and is refused.
  if ((*signature_line)[0] != 'E' || (*signature_line)[1] != 'D') return std::nullopt;
  // The id only tells early that another key was used; the proof is the signature check below.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature_line->begin() + 2)) return std::nullopt;
  const std::uint8_t* signature = signature_line->data() + 10;

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  if (crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0) != 0)
    return std::nullopt;
  if (crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.key.data()) != 0)
    return std::nullopt;

  const std::string_view comment = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 signature bytes followed by the comment without its prefix.
  // This ties the comment to this one signature, so it cannot be moved to another.
  std::vector<std::uint8_t> covered(signature, signature + crypto_sign_BYTES);
  covered.insert(covered.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global_signature->data(), covered.data(), covered.size(), key.key.data()) !=
      0)
    return std::nullopt;
  // Copied, because the view points into the decoded file, which ends with this call.
  return std::string(comment);
}

}  // namespace cva

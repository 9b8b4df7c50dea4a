/*
 * Builds the policy for a page by copying the built-in text directive by directive and adding the
 * store's hashes to script-src. A separate helper makes one such hash source from a script's
 * bytes.
 */
#include "config/content_security_policy.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "config/content_security_policy_text.h"

namespace cva {

namespace {

constexpr std::string_view kDirectiveSeparator = "; ";
constexpr std::string_view kScriptDirective = "script-src";

// The name must end the directive or be followed by a space, so "script-src-elem" does not count.
bool is_script_directive(std::string_view directive) {
  return directive.starts_with(kScriptDirective) &&
         (directive.size() == kScriptDirective.size() || directive[kScriptDirective.size()] == ' ');
}

}  // namespace

std::string_view built_in_content_security_policy() {
  return kBuiltInContentSecurityPolicy;
}

std::string content_security_policy(const AssetStore& store, std::string_view page_path) {
  const std::string_view policy = built_in_content_security_policy();
  const std::vector<std::string_view> sources = store.policy_hashes(page_path);
  std::string result;
  for (std::size_t start = 0;;) {
    const std::size_t end = policy.find(kDirectiveSeparator, start);
    // For the last directive end is npos, and the difference still covers all that remains.
    const std::string_view directive = policy.substr(start, end - start);
    result += directive;
    if (is_script_directive(directive)) {
      for (std::string_view source : sources) {
        result += ' ';
        result += source;
      }
    }
    if (end == std::string_view::npos) return result;
    result += kDirectiveSeparator;
    start = end + kDirectiveSeparator.size();
  }
}

std::string script_hash_source(std::span<const std::uint8_t> bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  // 32 digest bytes give 4 * ((32 + 2) / 3) = 44 characters, plus one for the zero that
  // EVP_EncodeBlock writes but leaves out of its returned length.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  std::string source = "'sha256-";
  source.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
  source += '\'';
  return source;
}

}  // namespace cva

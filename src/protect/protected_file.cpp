#include "protect/protected_file.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>

#include "core/file_io.h"

namespace cva {
namespace {

// Layout: "CVPF", format version, scope, key place, a random nonce, then the contents sealed with
// XChaCha20-Poly1305. The header and the caller's entropy are the associated data, so a changed header,
// another entropy or any damage makes the whole file fail to open.
constexpr std::array<std::uint8_t, 4> kMagic = {'C', 'V', 'P', 'F'};
constexpr std::uint8_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = kMagic.size() + 3;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kOverheadBytes = kHeaderBytes + kNonceBytes + kTagBytes;
static_assert(kProtectionKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

using Header = std::array<std::uint8_t, kHeaderBytes>;

Header header_for(ProtectionScope scope, KeyPlace place) {
  return {kMagic[0],
          kMagic[1],
          kMagic[2],
          kMagic[3],
          kFormatVersion,
          static_cast<std::uint8_t>(scope),
          static_cast<std::uint8_t>(place)};
}

struct ParsedHeader {
  ProtectionScope scope;
  KeyPlace place;
};

std::optional<ParsedHeader> parse_header(std::span<const std::uint8_t> sealed) {
  if (sealed.size() < kOverheadBytes) return std::nullopt;
  if (!std::equal(kMagic.begin(), kMagic.end(), sealed.begin()) || sealed[4] != kFormatVersion) {
    return std::nullopt;
  }
  const std::uint8_t scope = sealed[5];
  const std::uint8_t place = sealed[6];
  if (scope != static_cast<std::uint8_t>(ProtectionScope::user) &&
      scope != static_cast<std::uint8_t>(ProtectionScope::machine)) {
    return std::nullopt;
  }
  if (place != static_cast<std::uint8_t>(KeyPlace::secret_service) &&
      place != static_cast<std::uint8_t>(KeyPlace::key_file)) {
    return std::nullopt;
  }
  return ParsedHeader{static_cast<ProtectionScope>(scope), static_cast<KeyPlace>(place)};
}

SecretBytes associated_data(std::span<const std::uint8_t> header, std::span<const std::uint8_t> entropy) {
  SecretBytes data(header);
  data.append(entropy);
  return data;
}

ProtectedFileRead with_outcome(ProtectedFileRead::Outcome outcome) {
  return {outcome, {}};
}

}  // namespace

Result<Bytes> protect(std::span<const std::uint8_t> plain, std::span<const std::uint8_t> entropy,
                      ProtectionScope scope, KeySource& keys) {
  if (plain.size() > kMaxProtectedFileBytes - kOverheadBytes) return AppError::internal();
  if (sodium_init() < 0) return AppError::internal();
  auto key = keys.key_for_new_file(scope);
  if (!key) return AppError::io();
  const Header header = header_for(scope, key->place);
  const SecretBytes ad = associated_data(header, entropy);

  Bytes sealed(kOverheadBytes + plain.size());
  std::copy(header.begin(), header.end(), sealed.begin());
  std::uint8_t* nonce = sealed.data() + kHeaderBytes;
  random_bytes({nonce, kNonceBytes});
  unsigned long long sealed_length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &sealed_length, plain.data(), plain.size(),
                                             ad.data(), ad.size(), nullptr, nonce, key->key.data());
  return sealed;
}

ProtectedFileRead unprotect(std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> entropy,
                            KeySource& keys) {
  using Outcome = ProtectedFileRead::Outcome;
  if (sodium_init() < 0) return with_outcome(Outcome::io_error);
  const auto header = parse_header(sealed);
  if (!header) return with_outcome(Outcome::undecryptable);
  auto key = keys.existing_key(header->scope, header->place);
  if (!key) {
    // With no key at all nothing can open the file; a key that cannot be had now may well be there later.
    return with_outcome(key.error() == KeyFailure::absent ? Outcome::undecryptable : Outcome::io_error);
  }
  const SecretBytes ad = associated_data(sealed.first(kHeaderBytes), entropy);
  const std::uint8_t* nonce = sealed.data() + kHeaderBytes;
  const auto ciphertext = sealed.subspan(kHeaderBytes + kNonceBytes);
  SecretBytes plain(ciphertext.size() - kTagBytes);
  unsigned long long plain_length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr, ciphertext.data(),
                                                 ciphertext.size(), ad.data(), ad.size(), nonce,
                                                 key->data()) != 0) {
    return with_outcome(Outcome::undecryptable);
  }
  return {Outcome::plain, std::move(plain)};
}

Result<void> write_protected_file(const std::filesystem::path& path, std::span<const std::uint8_t> plain,
                                  std::span<const std::uint8_t> entropy, ProtectionScope scope,
                                  KeySource& keys) {
  auto sealed = protect(plain, entropy, scope, keys);
  if (!sealed) return sealed.error();
  if (!write_file_atomically(path, *sealed)) return AppError::io();
  return {};
}

ProtectedFileRead read_protected_file(const std::filesystem::path& path,
                                      std::span<const std::uint8_t> entropy, KeySource& keys) {
  using Outcome = ProtectedFileRead::Outcome;
  auto read = read_file_limited(path, kMaxProtectedFileBytes);
  if (!read) return with_outcome(Outcome::io_error);
  if (!*read) return with_outcome(Outcome::absent);
  return unprotect(**read, entropy, keys);
}

}  // namespace cva

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/app_error.h"
#include "core/secret.h"
#include "os/environment.h"

namespace cva {

// A constant that must not stand in clear in the executable: its bytes XOR a keystream drawn from `seed`.
// Made at compile time by `hide` or `hide_shared`, revealed only at the moment of use.
template <std::size_t N>
struct HiddenValue {
  std::array<std::uint8_t, N> table;
  std::uint64_t seed;  // for the shared getters, the stored word that `shared_seed` mixes
};

// xorshift64 with shifts 13, 7 and 17, advanced before each byte; the byte is bits 24 to 31 of the state.
constexpr std::uint8_t next_keystream_byte(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<std::uint8_t>(state >> 24);
}

inline constexpr std::uint64_t kSharedSeedMix = 0x5e37dbea630b3538;

// The keystream seed of a shared getter's table; never zero, which would stall the generator.
constexpr std::uint64_t shared_seed(std::uint64_t stored) {
  const std::uint64_t seed = stored ^ kSharedSeedMix;
  return seed == 0 ? 1 : seed;
}

namespace hidden_detail {

template <std::size_t N>
consteval HiddenValue<N - 1> scramble(const char (&plain)[N], std::uint64_t keystream_seed,
                                      std::uint64_t kept_seed) {
  HiddenValue<N - 1> hidden{{}, kept_seed};
  std::uint64_t state = keystream_seed;
  for (std::size_t i = 0; i + 1 < N; ++i) {
    hidden.table[i] =
        static_cast<std::uint8_t>(static_cast<std::uint8_t>(plain[i]) ^ next_keystream_byte(state));
  }
  return hidden;
}

}  // namespace hidden_detail

// Being consteval, these leave only the scrambled table in the object file, never the literal.
template <std::uint64_t Seed, std::size_t N>
consteval HiddenValue<N - 1> hide(const char (&plain)[N]) {
  static_assert(Seed != 0, "scramble seed must not be zero");
  return hidden_detail::scramble(plain, Seed, Seed);
}

template <std::uint64_t StoredSeed, std::size_t N>
consteval HiddenValue<N - 1> hide_shared(const char (&plain)[N]) {
  return hidden_detail::scramble(plain, shared_seed(StoredSeed), StoredSeed);
}

// The getters reveal into buffers that are wiped when dropped. Text getters give the empty text when the
// revealed bytes are not UTF-8.

// The connection record in the per-user folder; "IO" when there is no per-user folder.
Result<std::filesystem::path> connection_record_path(const EnvLookup& env);
SecretBytes connection_record_entropy();
SecretString device_key_file_name();
SecretBytes device_key_entropy();
SecretString session_store_file_name();
SecretBytes session_store_entropy();
SecretString provision_state_file_name();
SecretBytes provision_state_entropy();

SecretString oauth_broker_base_url();
// `base` without its trailing "/" characters, followed by the broker's redirect path.
SecretString oauth_redirect_uri(std::string_view base);
SecretString oauth_broker_token_path();
SecretString oauth_broker_revoke_path();
SecretString oauth_client_id();
SecretString management_api_base_url();
SecretString oauth_authorize_address();

// Shared getters for values whose tables their users keep (made with `hide_shared`).
SecretString hidden_string24(const HiddenValue<24>& value);
SecretString hidden_string43(const HiddenValue<43>& value);

}  // namespace cva

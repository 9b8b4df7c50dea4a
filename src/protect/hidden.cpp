#include "protect/hidden.h"

#include <span>
#include <utility>

#include "os/app_dirs.h"

namespace cva {
namespace {

// Stored files depend on the names and entropies: they never change. The addresses are the deployment's.
constexpr HiddenValue<14> kConnectionRecordName = hide<0x3592c5c72d9e8812>("link-state.bin");
constexpr HiddenValue<22> kConnectionRecordEntropy = hide<0xd25de4b193c07838>("E3-mHi_cLtURr8dJBawawd");
constexpr HiddenValue<10> kDeviceKeyName = hide<0xa4b2c13ae5385cbe>("device.key");
constexpr HiddenValue<12> kDeviceKeyEntropy = hide<0x119ab443fb1b13bf>("XpNROgE-eI8v");
constexpr HiddenValue<11> kSessionStoreName = hide<0xe6e754c289c95b0c>("session.dat");
constexpr HiddenValue<13> kSessionStoreEntropy = hide<0xad8c1fc0cf75c437>("oJqS4i-HrZxq6");
constexpr HiddenValue<15> kProvisionStateName = hide<0x14fd42f714fa9f1a>("setup-state.dat");
constexpr HiddenValue<17> kProvisionStateEntropy = hide<0x94268d5cd40ceb5c>("ig81IfaliZtXf6vkN");
constexpr HiddenValue<61> kOAuthBrokerBaseUrl =
    hide<0xf884aef300eff870>("https://auth-broker.halvreth.example/corvane-ai/supabase/auth");
constexpr HiddenValue<27> kOAuthRedirectPath = hide<0x64c1aac5e1cdaa43>("/oauth/redirect/supabase-v1");
constexpr HiddenValue<24> kOAuthBrokerTokenPath = hide<0x2b7d90e4c61a53f1>("/oauth/token/supabase-v1");
constexpr HiddenValue<25> kOAuthBrokerRevokePath = hide<0x7e13c2a95d048b6f>("/oauth/revoke/supabase-v1");
constexpr HiddenValue<36> kOAuthClientId = hide<0xc4a81f3b0e9d2675>("5d0c1e2f-7a3b-4c8d-9e6f-a1b2c3d4e5f6");
constexpr HiddenValue<24> kManagementApiBaseUrl = hide_shared<0x5c521d642c89dff9>("https://api.supabase.com");
constexpr HiddenValue<43> kOAuthAuthorizeAddress =
    hide_shared<0xaf213963652f9e54>("https://api.supabase.com/v1/oauth/authorize");

SecretBytes reveal(std::span<const std::uint8_t> table, std::uint64_t seed) {
  SecretBytes work(table.size());
  // Read through volatile so that the optimiser cannot run the keystream at compile time and place the plain
  // value in the code.
  volatile std::uint64_t opaque_seed = seed;
  std::uint64_t state = opaque_seed;
  for (std::size_t i = 0; i < table.size(); ++i) {
    work.data()[i] = static_cast<std::uint8_t>(table[i] ^ next_keystream_byte(state));
  }
  return work;
}

bool is_utf8(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t continuation = 0;
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
      continuation = 1;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      continuation = 2;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      continuation = 3;
      smallest = 0x10000;
    } else {
      return false;
    }
    std::uint32_t code_point = lead & (0x3Fu >> continuation);
    if (bytes.size() - i <= continuation) return false;
    for (std::size_t k = 1; k <= continuation; ++k) {
      const std::uint8_t next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3Fu);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
    if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    i += continuation + 1;
  }
  return true;
}

SecretString reveal_text(std::span<const std::uint8_t> table, std::uint64_t seed) {
  SecretBytes bytes = reveal(table, seed);
  if (!is_utf8(bytes.span())) return {};
  return SecretString(std::move(bytes));
}

template <std::size_t N>
SecretString reveal_text(const HiddenValue<N>& value) {
  return reveal_text(value.table, value.seed);
}

template <std::size_t N>
SecretBytes reveal_bytes(const HiddenValue<N>& value) {
  return reveal(value.table, value.seed);
}

}  // namespace

Result<std::filesystem::path> connection_record_path(const EnvLookup& env) {
  auto dirs = app_data_dirs(env);
  if (!dirs) return dirs.error();
  const SecretString name = reveal_text(kConnectionRecordName);
  return dirs->user / name.view();
}

SecretBytes connection_record_entropy() {
  return reveal_bytes(kConnectionRecordEntropy);
}
SecretString device_key_file_name() {
  return reveal_text(kDeviceKeyName);
}
SecretBytes device_key_entropy() {
  return reveal_bytes(kDeviceKeyEntropy);
}
SecretString session_store_file_name() {
  return reveal_text(kSessionStoreName);
}
SecretBytes session_store_entropy() {
  return reveal_bytes(kSessionStoreEntropy);
}
SecretString provision_state_file_name() {
  return reveal_text(kProvisionStateName);
}
SecretBytes provision_state_entropy() {
  return reveal_bytes(kProvisionStateEntropy);
}
SecretString oauth_broker_base_url() {
  return reveal_text(kOAuthBrokerBaseUrl);
}

SecretString oauth_redirect_uri(std::string_view base) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  SecretString uri(base);
  const SecretString path = reveal_text(kOAuthRedirectPath);
  uri.append(path.view());
  return uri;
}

SecretString oauth_broker_token_path() {
  return reveal_text(kOAuthBrokerTokenPath);
}
SecretString oauth_broker_revoke_path() {
  return reveal_text(kOAuthBrokerRevokePath);
}
SecretString oauth_client_id() {
  return reveal_text(kOAuthClientId);
}

SecretString management_api_base_url() {
  return hidden_string24(kManagementApiBaseUrl);
}
SecretString oauth_authorize_address() {
  return hidden_string43(kOAuthAuthorizeAddress);
}

SecretString hidden_string24(const HiddenValue<24>& value) {
  return reveal_text(value.table, shared_seed(value.seed));
}

SecretString hidden_string43(const HiddenValue<43>& value) {
  return reveal_text(value.table, shared_seed(value.seed));
}

}  // namespace cva

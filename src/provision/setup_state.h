#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/secret.h"

namespace cva {

// The steps of a provisioning run, in this order; stored by name.
enum class ProvisionStep : std::uint8_t {
  supabase_access,
  organization,
  create_project,
  wait_project,
  api_keys,
  migrations,
  auth_config,
  server_config,
  deploy_functions,
  health_check,
  connect,
  check_functions,
  check_auth,
};

std::string_view provision_step_name(ProvisionStep step);
std::optional<ProvisionStep> provision_step_named(std::string_view name);

// A credential for the Supabase Management API.
struct SupabaseAccess {
  enum class Kind : std::uint8_t { oauth, personal_token };
  Kind kind = Kind::oauth;
  SecretString access_token;
  std::optional<SecretString> refresh_token;  // oauth only
  std::optional<std::uint64_t> expires_at;    // Unix seconds
};

enum class ServerProvider : std::uint8_t { supabase_cloud, self_hosted };

inline constexpr std::uint8_t kSetupStateVersion = 1;
inline constexpr std::uint8_t kFirstWizardStep = 1;
inline constexpr std::uint8_t kLastWizardStep = 5;
// The screen a new wizard state starts on: the first screen is shown before any state exists.
inline constexpr std::uint8_t kNewStateWizardStep = 2;

// Everything the setup wizard has decided and the host has done, across screens and runs.
struct SetupState {
  std::uint8_t v = kSetupStateVersion;
  std::uint8_t wizard_step = kNewStateWizardStep;
  std::optional<ServerProvider> provider;
  std::optional<SupabaseAccess> supabase_access;
  std::optional<std::string> organization_slug;
  std::optional<std::string> project_name;
  std::optional<std::uint64_t> create_requested_at;
  std::optional<std::string> project_ref;
  std::optional<std::string> region;
  std::optional<SecretString> db_password;
  std::optional<std::string> server_url;
  std::optional<SecretString> service_key;
  std::optional<std::string> backend_url;
  std::optional<std::string> publishable_key;
  std::optional<SecretString> setup_secret;
  std::vector<ProvisionStep> completed_steps;  // each at most once, in the order they finished
  std::optional<std::string> admin_username;
};

bool is_valid_wizard_step(std::uint64_t step);

// The setup secret: 32 random bytes as unpadded base64url.
inline constexpr std::size_t kSetupSecretBytes = 32;

struct EnsuredSecret {
  SecretString text;
  bool created = false;
};

// Keeps a valid stored secret, else draws a new one into the state; the caller saves when it was created.
EnsuredSecret ensure_setup_secret(SetupState& state);

// The stored secret when it is valid; "INTERNAL" otherwise.
Result<SecretString> setup_secret_of(const SetupState& state);

}  // namespace cva

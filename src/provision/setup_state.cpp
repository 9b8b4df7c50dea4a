#include "provision/setup_state.h"

#include <array>

#include "core/util.h"

namespace cva {
namespace {

constexpr std::array<std::string_view, 13> kStepNames = {
    "supabase_access", "organization",    "create_project", "wait_project",     "api_keys",
    "migrations",      "auth_config",     "server_config",  "deploy_functions", "health_check",
    "connect",         "check_functions", "check_auth",
};

bool is_valid_setup_secret(const SecretString& text) {
  return decode_base64url_exact(text.view(), kSetupSecretBytes).has_value();
}

}  // namespace

std::string_view provision_step_name(ProvisionStep step) {
  return kStepNames[static_cast<std::size_t>(step)];
}

std::optional<ProvisionStep> provision_step_named(std::string_view name) {
  for (std::size_t i = 0; i < kStepNames.size(); ++i) {
    if (kStepNames[i] == name) return static_cast<ProvisionStep>(i);
  }
  return std::nullopt;
}

bool is_valid_wizard_step(std::uint64_t step) {
  return step >= kFirstWizardStep && step <= kLastWizardStep;
}

EnsuredSecret ensure_setup_secret(SetupState& state) {
  if (state.setup_secret && is_valid_setup_secret(*state.setup_secret)) {
    return {SecretString(state.setup_secret->view()), false};
  }
  SecretBytes raw(kSetupSecretBytes);
  random_bytes(raw.span());
  std::string encoded = encode_base64url(raw.span());
  state.setup_secret = SecretString(encoded);
  secure_zero(encoded.data(), encoded.size());
  return {SecretString(state.setup_secret->view()), true};
}

Result<SecretString> setup_secret_of(const SetupState& state) {
  if (!state.setup_secret || !is_valid_setup_secret(*state.setup_secret)) return AppError::internal();
  return SecretString(state.setup_secret->view());
}

}  // namespace cva

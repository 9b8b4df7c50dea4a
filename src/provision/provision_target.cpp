/*
 * Turns the wizard's JSON into a checked target, names the steps for its kind and records it in
 * the saved setup state. Parsing comes first, because recording trusts the form of the fields and
 * compares addresses as plain text. Recording decides what earlier work still counts: when the
 * project or server changes, its steps are removed from `completed_steps` along with the stored
 * address and publishable key. The plan does not depend on the state; it follows from the kind
 * alone.
 */
#include "provision/provision_target.h"

#include <algorithm>
#include <array>

#include "connection/backend_url.h"
#include "core/unicode_text.h"
#include "provision/provision_http.h"

namespace cva {
namespace {

constexpr std::size_t kMaxProjectNameCharacters = 256;
constexpr std::size_t kMinServiceKeyBytes = 20;
constexpr std::size_t kMaxServiceKeyBytes = 4096;

// The order is a dependency chain: the organisation is needed to create the project, and the
// project must be healthy before keys, SQL and functions are handled. The plan for an existing
// project is this one without its first four steps.
constexpr std::array kCloudPlan = {
    ProvisionStep::supabase_access, ProvisionStep::organization,  ProvisionStep::create_project,
    ProvisionStep::wait_project,    ProvisionStep::api_keys,      ProvisionStep::migrations,
    ProvisionStep::auth_config,     ProvisionStep::server_config, ProvisionStep::deploy_functions,
    ProvisionStep::health_check,
};
constexpr std::array kCloudExistingPlan = {
    ProvisionStep::api_keys,      ProvisionStep::migrations,       ProvisionStep::auth_config,
    ProvisionStep::server_config, ProvisionStep::deploy_functions, ProvisionStep::health_check,
};
// Starts by proving that SQL can be run, and has no deployment step: the functions must already be
// on the server, and `check_functions` tests them.
constexpr std::array kSelfHostedPlan = {
    ProvisionStep::connect,         ProvisionStep::migrations, ProvisionStep::server_config,
    ProvisionStep::check_functions, ProvisionStep::check_auth, ProvisionStep::health_check,
};

// The steps that belong to one project or server; another one makes them count for nothing.
constexpr std::array kCloudProjectSteps = {
    ProvisionStep::create_project,   ProvisionStep::wait_project, ProvisionStep::api_keys,
    ProvisionStep::migrations,       ProvisionStep::auth_config,  ProvisionStep::server_config,
    ProvisionStep::deploy_functions, ProvisionStep::health_check,
};
constexpr std::array kSelfHostedSteps = {
    ProvisionStep::connect,         ProvisionStep::migrations, ProvisionStep::server_config,
    ProvisionStep::check_functions, ProvisionStep::check_auth, ProvisionStep::health_check,
};

// Works on decoded characters, not bytes, because the range 0x80 to 0x9F also occurs inside
// ordinary UTF-8. "À" is the bytes C3 80; a test by bytes would take the 80 for a control
// character.
bool has_control_character(std::string_view text) {
  const std::u32string chars = decode_utf8_lossy(text);
  return std::any_of(chars.begin(), chars.end(),
                     [](char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
}

std::optional<std::string_view> string_member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

// Steps not in the list stay completed, so access to the cloud account survives a change of
// project. The address and key are cleared in any case, as they describe the server being left.
template <std::size_t N>
void forget_steps(SetupState& state, const std::array<ProvisionStep, N>& steps) {
  std::erase_if(state.completed_steps, [&](ProvisionStep step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
  });
  state.backend_url.reset();
  state.publishable_key.reset();
}

bool has_step(const SetupState& state, ProvisionStep step) {
  return std::find(state.completed_steps.begin(), state.completed_steps.end(), step) !=
         state.completed_steps.end();
}

}  // namespace

bool is_valid_client_slug(std::string_view slug) {
  // Ranges are spelled out so that the result does not depend on the locale. "a-" passes, since
  // only the first character is barred from being a hyphen; "-a" and "a" do not.
  const auto lower_or_digit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  return slug.size() >= 2 && slug.size() <= 40 && lower_or_digit(slug.front()) &&
         std::all_of(slug.begin(), slug.end(), [&](char c) { return lower_or_digit(c) || c == '-'; });
}

bool is_valid_service_key(std::string_view key) {
  // Spaces and line breaks are refused, so a key pasted with a trailing newline fails here. Bytes
  // from 0x80 up fail whether `char` is signed or not.
  return key.size() >= kMinServiceKeyBytes && key.size() <= kMaxServiceKeyBytes &&
         std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

Result<ProvisionTarget> parse_provision_target(const Json& value) {
  if (!value.is_object()) return AppError::invalid_code();
  const auto kind = string_member(value, "kind");
  const auto slug = string_member(value, "clientSlug");
  if (!kind || !slug || !is_valid_client_slug(*slug)) return AppError::invalid_code();
  ProvisionTarget target;
  target.client_slug = std::string(*slug);
  if (*kind == "supabase_cloud") {
    const auto organization = string_member(value, "organizationSlug");
    const auto name = string_member(value, "projectName");
    // The name's limit counts decoded characters: 256 times "é" is 512 bytes and still fits.
    if (!organization || organization->empty() || has_control_character(*organization) || !name ||
        name->empty() || decode_utf8_lossy(*name).size() > kMaxProjectNameCharacters ||
        has_control_character(*name))
      return AppError::invalid_code();
    target.kind = ProvisionTarget::Kind::supabase_cloud;
    target.organization_slug = std::string(*organization);
    target.project_name = std::string(*name);
  } else if (*kind == "supabase_cloud_existing") {
    const auto ref = string_member(value, "projectRef");
    if (!ref || !is_project_ref(*ref)) return AppError::invalid_code();
    target.kind = ProvisionTarget::Kind::supabase_cloud_existing;
    target.project_ref = std::string(*ref);
  } else if (*kind == "self_hosted") {
    const auto url = string_member(value, "serverUrl");
    const auto key = string_member(value, "serviceKey");
    // A missing address and one that cannot be normalised both end up as null, so one test covers
    // them. The normalised form is what gets stored, which lets `record_target` compare addresses
    // directly.
    auto normalised = url ? normalize_backend_url(*url) : std::nullopt;
    if (!normalised || !key || !is_valid_service_key(*key)) return AppError::invalid_code();
    target.kind = ProvisionTarget::Kind::self_hosted;
    target.server_url = std::move(*normalised);
    target.service_key = SecretString(*key);
  } else {
    return AppError::invalid_code();
  }
  return target;
}

// The span points at constants that last as long as the program, so callers may keep it.
std::span<const ProvisionStep> provision_plan(ProvisionTarget::Kind kind) {
  switch (kind) {
    case ProvisionTarget::Kind::supabase_cloud:
      return kCloudPlan;
    case ProvisionTarget::Kind::supabase_cloud_existing:
      return kCloudExistingPlan;
    case ProvisionTarget::Kind::self_hosted:
      break;
  }
  return kSelfHostedPlan;
}

Result<void> record_target(SetupState& state, const ProvisionTarget& target) {
  if (target.kind == ProvisionTarget::Kind::self_hosted) {
    // Only another provider or address drops the steps. A new service key for the same server
    // replaces the old one and keeps the work done.
    if (state.provider != ServerProvider::self_hosted || state.server_url != target.server_url)
      forget_steps(state, kSelfHostedSteps);
    state.provider = ServerProvider::self_hosted;
    state.server_url = target.server_url;
    state.service_key = SecretString(target.service_key.view());
    return {};
  }
  // Both are required: a credential whose step is not completed is not enough, nor is a completed
  // step without its credential. This test precedes any change, so a refusal leaves the state
  // untouched.
  if (!state.supabase_access || !has_step(state, ProvisionStep::supabase_access))
    return AppError(AppError::Kind::SupabaseAccessNeeded);
  if (target.kind == ProvisionTarget::Kind::supabase_cloud_existing &&
      state.project_ref != target.project_ref) {
    state.project_ref = target.project_ref;
    forget_steps(state, kCloudProjectSteps);
  }
  // An address left from a self-hosted server is not this project's: the setup call must not go there.
  const std::string cloud_address =
      state.project_ref ? "https://" + *state.project_ref + "." + std::string(kHostedProjectDomain) : "";
  // The publishable key goes with the address, since the two belong to the same server. Completed
  // steps are not touched here.
  if (state.backend_url && *state.backend_url != cloud_address) {
    state.backend_url.reset();
    state.publishable_key.reset();
  }
  state.provider = ServerProvider::supabase_cloud;
  return {};
}

}  // namespace cva

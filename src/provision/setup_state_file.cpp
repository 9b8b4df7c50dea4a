#include "provision/setup_state_file.h"

#include <set>
#include <string>

#include "core/secret_json_reader.h"
#include "core/unicode_text.h"
#include "core/wiped_json.h"
#include "os/app_dirs.h"
#include "protect/hidden.h"
#include "protect/protected_file.h"

namespace cva {
namespace {

// Larger numbers are refused rather than held at a cap: a stored time must read back as it was written.
constexpr std::uint64_t kIntegerCap = 1ull << 60;
constexpr std::uint64_t kByteCap = 256;

std::string_view provider_name(ServerProvider provider) {
  return provider == ServerProvider::supabase_cloud ? "supabase_cloud" : "self_hosted";
}

std::string_view access_kind_name(SupabaseAccess::Kind kind) {
  return kind == SupabaseAccess::Kind::oauth ? "oauth" : "personal_token";
}

template <class Text>
WipedOrderedJson text_or_null(const std::optional<Text>& text) {
  if (!text) return nullptr;
  if constexpr (std::is_same_v<Text, SecretString>) {
    return WipedString(text->view());
  } else {
    return WipedString(*text);
  }
}

WipedOrderedJson integer_or_null(const std::optional<std::uint64_t>& value) {
  if (!value) return nullptr;
  return *value;
}

WipedOrderedJson access_json(const SupabaseAccess& access) {
  WipedOrderedJson json = WipedOrderedJson::object();
  json["kind"] = WipedString(access_kind_name(access.kind));
  json["accessToken"] = WipedString(access.access_token.view());
  json["refreshToken"] = text_or_null(access.refresh_token);
  json["expiresAt"] = integer_or_null(access.expires_at);
  return json;
}

// Reads the members of the record by hand, so the secrets land only in wiped buffers.
class SetupStateParser {
 public:
  explicit SetupStateParser(std::span<const std::uint8_t> text) : reader_(text) {}

  std::optional<SetupState> parse() {
    bool has_version = false;
    bool has_step = false;
    std::set<std::string, std::less<>> seen;
    const bool parsed = reader_.whole_object([&](SecretString name) {
      if (!seen.emplace(name.view()).second) return false;
      const std::string_view key = name.view();
      if (key == "v") return has_version = small_integer(state_.v);
      if (key == "wizardStep") return has_step = small_integer(state_.wizard_step);
      if (key == "provider") return provider();
      if (key == "supabaseAccess") return access();
      if (key == "organizationSlug") return text(state_.organization_slug);
      if (key == "projectName") return text(state_.project_name);
      if (key == "createRequestedAt") return integer(state_.create_requested_at);
      if (key == "projectRef") return text(state_.project_ref);
      if (key == "region") return text(state_.region);
      if (key == "dbPassword") return secret(state_.db_password);
      if (key == "serverUrl") return text(state_.server_url);
      if (key == "serviceKey") return secret(state_.service_key);
      if (key == "backendUrl") return text(state_.backend_url);
      if (key == "publishableKey") return text(state_.publishable_key);
      if (key == "setupSecret") return secret(state_.setup_secret);
      if (key == "completedSteps") return steps();
      if (key == "adminUsername") return text(state_.admin_username);
      return reader_.skip_value();
    });
    if (!parsed || !has_version || !has_step) return std::nullopt;
    if (state_.v != kSetupStateVersion || !is_valid_wizard_step(state_.wizard_step)) return std::nullopt;
    return std::move(state_);
  }

 private:
  bool small_integer(std::uint8_t& out) {
    const auto value = reader_.non_negative_integer(kByteCap);
    if (!value || *value >= kByteCap) return false;
    out = static_cast<std::uint8_t>(*value);
    return true;
  }

  bool integer(std::optional<std::uint64_t>& out) {
    if (reader_.consume_word("null")) return true;
    const auto value = reader_.non_negative_integer(kIntegerCap);
    if (!value || *value >= kIntegerCap) return false;
    out = *value;
    return true;
  }

  bool secret(std::optional<SecretString>& out) {
    if (reader_.consume_word("null")) return true;
    if (!reader_.consume('"')) return false;
    out = reader_.string();
    return out.has_value();
  }

  bool text(std::optional<std::string>& out) {
    std::optional<SecretString> value;
    if (!secret(value)) return false;
    if (value) out = std::string(value->view());
    return true;
  }

  bool provider() {
    std::optional<std::string> name;
    if (!text(name)) return false;
    if (!name) return true;
    if (*name == provider_name(ServerProvider::supabase_cloud)) {
      state_.provider = ServerProvider::supabase_cloud;
    } else if (*name == provider_name(ServerProvider::self_hosted)) {
      state_.provider = ServerProvider::self_hosted;
    } else {
      return false;
    }
    return true;
  }

  bool access() {
    if (reader_.consume_word("null")) return true;
    SupabaseAccess access;
    std::optional<std::string> kind;
    std::optional<SecretString> token;
    std::set<std::string, std::less<>> seen;
    const bool parsed = reader_.object([&](SecretString name) {
      if (!seen.emplace(name.view()).second) return false;
      const std::string_view key = name.view();
      if (key == "kind") return text(kind);
      if (key == "accessToken") return secret(token);
      if (key == "refreshToken") return secret(access.refresh_token);
      if (key == "expiresAt") return integer(access.expires_at);
      return reader_.skip_value();
    });
    if (!parsed || !kind || !token) return false;
    if (*kind == access_kind_name(SupabaseAccess::Kind::oauth)) {
      access.kind = SupabaseAccess::Kind::oauth;
    } else if (*kind == access_kind_name(SupabaseAccess::Kind::personal_token)) {
      access.kind = SupabaseAccess::Kind::personal_token;
    } else {
      return false;
    }
    access.access_token = std::move(*token);
    state_.supabase_access = std::move(access);
    return true;
  }

  // A step listed twice keeps its first place, as finishing it again would.
  bool steps() {
    if (!reader_.consume('[')) return false;
    reader_.skip_white_space();
    if (reader_.consume(']')) return true;
    do {
      reader_.skip_white_space();
      std::optional<std::string> name;
      if (!text(name) || !name) return false;
      const auto step = provision_step_named(*name);
      if (!step) return false;
      if (std::find(state_.completed_steps.begin(), state_.completed_steps.end(), *step) ==
          state_.completed_steps.end()) {
        state_.completed_steps.push_back(*step);
      }
      reader_.skip_white_space();
    } while (reader_.consume(','));
    return reader_.consume(']');
  }

  SecretJsonReader reader_;
  SetupState state_;
};

}  // namespace

Result<std::filesystem::path> setup_state_path(const EnvLookup& env) {
  auto dirs = app_data_dirs(env);
  if (!dirs) return dirs.error();
  return dirs->user / provision_state_file_name().view();
}

Result<SecretString> serialise_setup_state(const SetupState& state) {
  if (state.v != kSetupStateVersion || !is_valid_wizard_step(state.wizard_step)) return AppError::internal();
  try {
    WipedOrderedJson json = WipedOrderedJson::object();
    json["v"] = state.v;
    json["wizardStep"] = state.wizard_step;
    json["provider"] =
        state.provider ? WipedOrderedJson(WipedString(provider_name(*state.provider))) : nullptr;
    json["supabaseAccess"] = state.supabase_access ? access_json(*state.supabase_access) : nullptr;
    json["organizationSlug"] = text_or_null(state.organization_slug);
    json["projectName"] = text_or_null(state.project_name);
    json["createRequestedAt"] = integer_or_null(state.create_requested_at);
    json["projectRef"] = text_or_null(state.project_ref);
    json["region"] = text_or_null(state.region);
    json["dbPassword"] = text_or_null(state.db_password);
    json["serverUrl"] = text_or_null(state.server_url);
    json["serviceKey"] = text_or_null(state.service_key);
    json["backendUrl"] = text_or_null(state.backend_url);
    json["publishableKey"] = text_or_null(state.publishable_key);
    json["setupSecret"] = text_or_null(state.setup_secret);
    WipedOrderedJson steps = WipedOrderedJson::array();
    for (const ProvisionStep step : state.completed_steps)
      steps.push_back(WipedString(provision_step_name(step)));
    json["completedSteps"] = std::move(steps);
    json["adminUsername"] = text_or_null(state.admin_username);
    // The writer's buffers are wiped as they grow and when released.
    const WipedString text = json.dump();
    return SecretString(std::string_view(text));
  } catch (const WipedOrderedJson::exception&) {
    return AppError::internal();
  }
}

std::optional<SetupState> parse_setup_state(std::span<const std::uint8_t> text) {
  return SetupStateParser(text).parse();
}

Result<std::optional<SetupState>> load_setup_state(const std::filesystem::path& path, KeySource& keys) {
  const SecretBytes entropy = provision_state_entropy();
  const ProtectedFileRead read = read_protected_file(path, entropy.span(), keys);
  switch (read.outcome) {
    case ProtectedFileRead::Outcome::absent:
    case ProtectedFileRead::Outcome::undecryptable:
      return std::optional<SetupState>();
    case ProtectedFileRead::Outcome::io_error:
      return AppError::io();
    case ProtectedFileRead::Outcome::plain:
      break;
  }
  return parse_setup_state(read.plain.span());
}

Result<void> save_setup_state(const std::filesystem::path& path, const SetupState& state, KeySource& keys) {
  auto text = serialise_setup_state(state);
  if (!text) return text.error();
  const SecretBytes entropy = provision_state_entropy();
  return write_protected_file(path, text->bytes().span(), entropy.span(), ProtectionScope::user, keys);
}

Json setup_state_view(const SetupState& state) {
  const auto text = [](const std::optional<std::string>& value) {
    return value ? Json(*value) : Json(nullptr);
  };
  Json steps = Json::array();
  for (const ProvisionStep step : state.completed_steps) steps.push_back(provision_step_name(step));
  return {
      {"v", state.v},
      {"wizardStep", state.wizard_step},
      {"provider", state.provider ? Json(provider_name(*state.provider)) : Json(nullptr)},
      {"organizationSlug", text(state.organization_slug)},
      {"projectName", text(state.project_name)},
      {"createRequestedAt", state.create_requested_at ? Json(*state.create_requested_at) : Json(nullptr)},
      {"projectRef", text(state.project_ref)},
      {"region", text(state.region)},
      {"serverUrl", text(state.server_url)},
      {"backendUrl", text(state.backend_url)},
      {"publishableKey", text(state.publishable_key)},
      {"completedSteps", std::move(steps)},
      {"adminUsername", text(state.admin_username)},
  };
}

}  // namespace cva

#include "provision/provision_state.h"

#include "core/file_io.h"
#include "provision/provision_context.h"
#include "provision/setup_state_file.h"

namespace cva {
namespace {

constexpr std::size_t kMinAdminUsername = 3;
constexpr std::size_t kMaxAdminUsername = 32;

bool is_lower_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A new wizard state; a credential that waited in memory for one goes in as a stored credential would.
Result<SetupState> new_setup_state(ProvisionState& provision) {
  SetupState state;
  auto access = lock_state(provision.access);
  if (!access) return access.error();
  if (**access) {
    state.supabase_access = copy_access(***access);
    state.provider = ServerProvider::supabase_cloud;
    state.completed_steps.push_back(ProvisionStep::supabase_access);
  }
  return state;
}

}  // namespace

bool is_valid_admin_username(std::string_view name) {
  if (name.size() < kMinAdminUsername || name.size() > kMaxAdminUsername) return false;
  if (!is_lower_alnum(name.front())) return false;
  for (char c : name) {
    if (!is_lower_alnum(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

Result<Json> provision_state_load(CommandContext& ctx, const NoArgs&) {
  auto file = find_state_file(ctx);
  if (!file) return file.error();
  auto state = load_setup_state(file->path, file->keys);
  if (!state) return state.error();
  return *state ? setup_state_view(**state) : Json(nullptr);
}

Result<void> provision_mark_step(CommandContext& ctx, const ProvisionMarkStepArgs& args) {
  const std::lock_guard permit(ctx.state.provision.run_permit);
  auto file = find_state_file(ctx);
  if (!file) return file.error();
  if (!is_valid_wizard_step(static_cast<std::uint64_t>(std::max<std::int64_t>(args.wizard_step, 0))))
    return AppError::not_allowed();
  if (args.admin_username && !is_valid_admin_username(*args.admin_username)) return AppError::not_allowed();
  auto loaded = load_setup_state(file->path, file->keys);
  if (!loaded) return loaded.error();
  bool changed = !loaded->has_value();
  if (!*loaded) {
    auto created = new_setup_state(ctx.state.provision);
    if (!created) return created.error();
    loaded->emplace(std::move(*created));
  }
  SetupState& state = **loaded;
  const auto step = static_cast<std::uint8_t>(args.wizard_step);
  if (step > state.wizard_step) {
    state.wizard_step = step;
    changed = true;
  }
  if (args.admin_username && state.admin_username != args.admin_username) {
    state.admin_username = args.admin_username;
    changed = true;
  }
  if (!changed) return {};
  return save_setup_state(file->path, state, file->keys);
}

Result<SetupSecretText> provision_setup_secret(CommandContext& ctx, const NoArgs&) {
  const std::lock_guard permit(ctx.state.provision.run_permit);
  auto file = find_state_file(ctx);
  if (!file) return file.error();
  auto loaded = load_setup_state(file->path, file->keys);
  if (!loaded) return loaded.error();
  if (!*loaded) return AppError::not_allowed();
  EnsuredSecret secret = ensure_setup_secret(**loaded);
  if (secret.created) {
    auto saved = save_setup_state(file->path, **loaded, file->keys);
    if (!saved) return saved.error();
  }
  return SetupSecretText{std::move(secret.text)};
}

Result<void> provision_clear(CommandContext& ctx, const NoArgs&) {
  const std::lock_guard permit(ctx.state.provision.run_permit);
  auto path = setup_state_path(ctx.env);
  if (!path) return path.error();
  if (!remove_file_if_exists(*path)) return AppError::io();
  return {};
}

Result<void> provision_oauth_cancel(CommandContext& ctx, const NoArgs&) {
  ctx.state.provision.cancel.exchange(true);
  return {};
}

void to_json(Json& json, const SetupSecretText& secret) {
  json = secret.text.view();
}

}  // namespace cva

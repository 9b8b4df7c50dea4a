#include "provision/forget_access.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "protect/hidden.h"
#include "provision/oauth_broker.h"
#include "provision/provision_context.h"
#include "provision/setup_state_file.h"

namespace cva {
namespace {

Result<std::shared_ptr<const SupabaseAccess>> take_memory_access(ProvisionState& provision) {
  auto held = lock_state(provision.access);
  if (!held) return held.error();
  return std::exchange(**held, nullptr);
}

// Removes the credential, the service key and the steps that used them; nothing to save without a record.
Result<void> forget_in_record(StateFile& file) {
  auto loaded = load_setup_state(file.path, file.keys);
  if (!loaded) return loaded.error();
  if (!*loaded) return {};
  SetupState& state = **loaded;
  state.supabase_access.reset();
  state.service_key.reset();
  std::erase_if(state.completed_steps, [](ProvisionStep step) {
    return step == ProvisionStep::supabase_access || step == ProvisionStep::connect;
  });
  return save_setup_state(file.path, state, file.keys);
}

}  // namespace

Result<void> provision_forget_supabase_access(CommandContext& ctx, const NoArgs&) {
  const std::lock_guard permit(ctx.state.provision.run_permit);
  const SecretString broker_base = oauth_broker_base_url();
  const SecretString management_base = management_api_base_url();
  std::optional<ProvisionHttp> http;
  if (!broker_base.empty() && !management_base.empty()) {
    if (auto built = broker_http_client(ctx, management_base.view(), broker_base.view())) http.emplace(std::move(*built));
  }

  auto file = find_state_file(ctx);
  if (!file) return file.error();
  auto loaded = load_setup_state(file->path, file->keys);
  if (!loaded) return loaded.error();
  std::optional<SupabaseAccess> from_file;
  if (*loaded && (*loaded)->supabase_access) from_file = std::move((*loaded)->supabase_access);
  auto from_memory = take_memory_access(ctx.state.provision);
  if (!from_memory) return from_memory.error();

  // A failed save must not keep a live grant: what was forgotten is revoked either way.
  const Result<void> saved = forget_in_record(*file);
  if (http) {
    const BrokerLink broker{*http, broker_base.view()};
    if (from_file) revoke_refresh_token(broker, *from_file);
    if (*from_memory) revoke_refresh_token(broker, **from_memory);
  }
  return saved;
}

}  // namespace cva

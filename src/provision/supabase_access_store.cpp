#include "provision/supabase_access_store.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "provision/setup_state_file.h"

namespace cva {

Result<void> store_supabase_access(StateFile& file, ProvisionState& provision, SupabaseAccess access) {
  auto loaded = load_setup_state(file.path, file.keys);
  if (!loaded) return loaded.error();
  if (*loaded) {
    SetupState& state = **loaded;
    state.supabase_access = std::move(access);
    state.provider = ServerProvider::supabase_cloud;
    auto& steps = state.completed_steps;
    if (std::find(steps.begin(), steps.end(), ProvisionStep::supabase_access) == steps.end())
      steps.push_back(ProvisionStep::supabase_access);
    return save_setup_state(file.path, state, file.keys);
  }
  auto held = lock_state(provision.access);
  if (!held) return held.error();
  **held = std::make_shared<const SupabaseAccess>(std::move(access));
  return {};
}

Result<OrganizationsResult> list_and_store_access(CommandContext& ctx, ProvisionHttp& http,
                                                  std::string_view management_api_base, SupabaseAccess access) {
  auto organizations = list_organizations(http, management_api_base, access.access_token.view());
  if (!organizations) return organizations.error();
  {
    const std::lock_guard permit(ctx.state.provision.run_permit);
    auto file = find_state_file(ctx);
    if (!file) return file.error();
    auto stored = store_supabase_access(*file, ctx.state.provision, std::move(access));
    if (!stored) return stored.error();
  }
  return organizations_result(std::move(*organizations));
}

}  // namespace cva

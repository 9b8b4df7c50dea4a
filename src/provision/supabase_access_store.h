#pragma once

#include <string_view>

#include "commands/commands.h"
#include "provision/provision_context.h"
#include "provision/supabase_listings.h"

namespace cva {

// Keeps a credential where it belongs, with the permit held: in the state record when one exists (which then
// names the cloud provider and counts the step "supabase_access" done), else in memory until one does.
Result<void> store_supabase_access(StateFile& file, ProvisionState& provision, SupabaseAccess access);

// The end both ways of signing in share: the credential's organisations are listed, and only when that
// succeeds is the credential stored, under the permit.
Result<OrganizationsResult> list_and_store_access(CommandContext& ctx, ProvisionHttp& http,
                                                  std::string_view management_api_base, SupabaseAccess access);

}  // namespace cva

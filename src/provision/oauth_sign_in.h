#pragma once

#include "commands/commands.h"
#include "provision/supabase_listings.h"

namespace cva {

// Signs the administrator in to the Management API in the default browser: PKCE S256 and a state bound to a
// loopback listener, the broker's code exchange, then the new credential's organisations. The permit is taken
// only to store the credential, so the browser round trip holds nothing. "CANCELLED" when
// `provision_oauth_cancel` is called during the wait, the wait runs out or the provider refuses.
Result<OrganizationsResult> provision_oauth_begin(CommandContext& ctx, const NoArgs& args);

}  // namespace cva

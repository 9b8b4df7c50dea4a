#pragma once

#include <vector>

#include "commands/commands.h"
#include "provision/supabase_listings.h"

namespace cva {

// The stored credential's projects, for choosing an existing one; the access token is refreshed first when it
// is near its end. Holds the permit throughout. "SUPABASE_ACCESS_NEEDED" without a state or credential and for
// a 401; "SUPABASE_REFUSED" for any other status outside 2xx or a body that is not an array.
Result<std::vector<Project>> provision_list_projects(CommandContext& ctx, const NoArgs& args);

}  // namespace cva

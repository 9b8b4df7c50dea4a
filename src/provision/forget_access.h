#pragma once

#include "commands/commands.h"

namespace cva {

// Forgets the Management API credential, in the state record and in memory, with the service key and the steps
// that relied on them, then asks the broker to revoke what was forgotten. The revocation happens even when the
// record cannot be saved, and that save error is then the answer. Holds the permit throughout.
Result<void> provision_forget_supabase_access(CommandContext& ctx, const NoArgs& args);

}  // namespace cva

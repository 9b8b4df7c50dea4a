#pragma once

#include <filesystem>
#include <string_view>

#include "commands/commands.h"
#include "os/key_store.h"
#include "provision/provision_http.h"
#include "provision/setup_state.h"

namespace cva {

// The wizard's state file and the keys that protect it, for one command run.
struct StateFile {
  std::filesystem::path path;
  KeySource keys;
};

// "IO" when there is no per-user folder.
Result<StateFile> find_state_file(const CommandContext& ctx);

SupabaseAccess copy_access(const SupabaseAccess& access);

// The client of a sign-in or listing command: the Management API and the broker's origin, nothing else.
Result<ProvisionHttp> broker_http_client(const CommandContext& ctx, std::string_view management_api_base,
                                         std::string_view broker_base);

}  // namespace cva

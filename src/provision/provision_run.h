#pragma once

#include <string>

#include "commands/commands.h"

namespace cva {

struct ProvisionRunArgs {
  WipedArgs target;  // carries the service key of a self-hosted server
  ProgressChannel on_progress;
  static ProvisionRunArgs read(ArgReader& r) { return {r.any("target"), r.channel("onProgress")}; }
};

struct ProvisionRunResult {
  std::string backend_url;
  std::string publishable_key;
};
void to_json(Json& json, const ProvisionRunResult& result);

// Sets up the target's server step by step, after what earlier runs finished and is still in place, and
// returns the address and publishable key the PCs connect with. The cancel flag is honoured before each step.
Result<ProvisionRunResult> provision_run(CommandContext& ctx, const ProvisionRunArgs& args);

}  // namespace cva

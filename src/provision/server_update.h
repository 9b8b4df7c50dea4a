#pragma once

#include <optional>
#include <string>

#include "commands/commands.h"

namespace cva {

struct UpdateServerArgs {
  ProgressChannel on_progress;
  std::optional<SecretString> service_key;  // a self-hosted server's; a cloud project needs none
  static UpdateServerArgs read(ArgReader& r) {
    auto channel = r.channel("onProgress");
    auto key = r.optional_string("serviceKey");
    std::optional<SecretString> secret;
    if (key) {
      secret = SecretString(*key);
      secure_zero(key->data(), key->size());
    }
    return {std::move(channel), std::move(secret)};
  }
};

struct UpdateServerResult {
  std::string server_version;
};
void to_json(Json& json, const UpdateServerResult& result);

// Brings the server this PC is connected to up to the bundle that ships with the application: the missing
// migrations, the functions (cloud projects) and the recorded server version. Every step runs on every
// update.
Result<UpdateServerResult> provision_update_server(CommandContext& ctx, const UpdateServerArgs& args);

}  // namespace cva

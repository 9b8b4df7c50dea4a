#include "provision/provision_context.h"

#include "provision/setup_state_file.h"

namespace cva {

Result<StateFile> find_state_file(const CommandContext& ctx) {
  auto path = setup_state_path(ctx.env);
  if (!path) return path.error();
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  return StateFile{std::move(*path), ctx.key_source(*dirs)};
}

SupabaseAccess copy_access(const SupabaseAccess& access) {
  SupabaseAccess copy{access.kind, SecretString(access.access_token.view()), std::nullopt, access.expires_at};
  if (access.refresh_token) copy.refresh_token = SecretString(access.refresh_token->view());
  return copy;
}

Result<ProvisionHttp> broker_http_client(const CommandContext& ctx, std::string_view management_api_base,
                                         std::string_view broker_base) {
  auto allowed = allowed_hosts(management_api_base, broker_base, std::nullopt, std::nullopt);
  return build_http_client(std::move(allowed),
                           ctx.provision_http_options ? *ctx.provision_http_options : HttpReach{});
}

}  // namespace cva

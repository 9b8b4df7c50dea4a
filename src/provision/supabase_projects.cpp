/*
 * Lists the projects that the stored Supabase credential can see. One call resolves the two base
 * URLs, opens an HTTP client, loads the setup state from its file, gets an access token through
 * the broker and then asks the management API. Each step returns its own error at once, so the
 * steps after it can rely on its result.
 */
#include "provision/supabase_projects.h"

#include <mutex>

#include "core/util.h"
#include "protect/hidden.h"
#include "provision/oauth_broker.h"
#include "provision/provision_context.h"
#include "provision/setup_state_file.h"

namespace cva {

Result<std::vector<Project>> provision_list_projects(CommandContext& ctx, const NoArgs&) {
  // Held until return, across the network calls too, because refresh_access_token works on the
  // shared provisioning state.
  const std::lock_guard permit(ctx.state.provision.run_permit);
  const SecretString broker_base = oauth_broker_base_url();
  const SecretString management_base = management_api_base_url();
  if (broker_base.empty() || management_base.empty()) return AppError::internal();
  auto http = broker_http_client(ctx, management_base.view(), broker_base.view());
  if (!http) return http.error();
  auto file = find_state_file(ctx);
  if (!file) return file.error();
  auto loaded = load_setup_state(file->path, file->keys);
  if (!loaded) return loaded.error();
  // Loading succeeded but found no stored state, which is different from a failed read.
  if (!*loaded) return AppError(AppError::Kind::SupabaseAccessNeeded);

  auto token = refresh_access_token({*http, broker_base.view()}, **loaded, *file, ctx.state.provision,
                                    unix_time_now());
  if (!token) return token.error();
  JsonRequest request;
  request.url = join_url(management_base.view(), "/v1/projects");
  request.bearer_token = std::move(*token);
  auto response = send_json_request(*http, request);
  if (!response) return response.error();
  // Tested before the range check, which would otherwise report a 401 as SupabaseRefused.
  if (response->status == 401) return AppError(AppError::Kind::SupabaseAccessNeeded);
  if (response->status < 200 || response->status > 299 || !response->json || !response->json->is_array())
    return AppError(AppError::Kind::SupabaseRefused);
  return filter_projects(*response->json);
}

}  // namespace cva

#include "provision/access_token.h"

#include <algorithm>

#include "protect/hidden.h"
#include "provision/provision_context.h"
#include "provision/supabase_access_store.h"

namespace cva {

bool is_personal_access_token(std::string_view token) {
  if (token.size() < kMinPersonalAccessTokenBytes || token.size() > kMaxPersonalAccessTokenBytes) return false;
  if (!token.starts_with(kPersonalAccessTokenPrefix)) return false;
  token.remove_prefix(kPersonalAccessTokenPrefix.size());
  return std::all_of(token.begin(), token.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

Result<OrganizationsResult> provision_use_access_token(CommandContext& ctx, const UseAccessTokenArgs& args) {
  const SecretString broker_base = oauth_broker_base_url();
  const SecretString management_base = management_api_base_url();
  if (broker_base.empty() || management_base.empty()) return AppError::internal();
  auto http = broker_http_client(ctx, management_base.view(), broker_base.view());
  if (!http) return http.error();
  if (!is_personal_access_token(args.token.view())) return AppError::invalid_code();
  SupabaseAccess access{SupabaseAccess::Kind::personal_token, SecretString(args.token.view()), std::nullopt,
                        std::nullopt};
  return list_and_store_access(ctx, *http, management_base.view(), std::move(access));
}

}  // namespace cva

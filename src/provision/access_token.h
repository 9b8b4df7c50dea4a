#pragma once

#include <string_view>

#include "commands/commands.h"
#include "provision/supabase_listings.h"

namespace cva {

// The published prefix of Supabase personal access tokens, then only ASCII letters and digits.
inline constexpr std::string_view kPersonalAccessTokenPrefix = "sbp_";
inline constexpr std::size_t kMinPersonalAccessTokenBytes = 24;
inline constexpr std::size_t kMaxPersonalAccessTokenBytes = 204;

bool is_personal_access_token(std::string_view token);

struct UseAccessTokenArgs {
  SecretString token;
  static UseAccessTokenArgs read(ArgReader& r) { return {r.secret_string("token")}; }
};

// Checks a pasted personal access token by listing its organisations, then stores it. A token of another form
// is "INVALID_CODE" before anything is sent; a failed listing stores nothing.
Result<OrganizationsResult> provision_use_access_token(CommandContext& ctx, const UseAccessTokenArgs& args);

}  // namespace cva

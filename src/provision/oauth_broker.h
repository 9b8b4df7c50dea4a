#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/app_state.h"
#include "core/app_error.h"
#include "core/secret.h"
#include "core/wiped_json.h"
#include "provision/provision_context.h"
#include "provision/provision_http.h"
#include "provision/setup_state.h"

namespace cva {

inline constexpr std::chrono::seconds kBrokerExchangeTimeout{30};
inline constexpr std::chrono::seconds kBrokerRevokeTimeout{10};
inline constexpr std::uint64_t kMaxBrokerExpiresIn = 315'360'000;
inline constexpr std::size_t kMaxBrokerTokenBytes = 16'384;
// An oauth access token with this many seconds or fewer left is refreshed before use.
inline constexpr std::uint64_t kRefreshWhenSecondsLeft = 119;

// Where the broker is reached for one command run.
struct BrokerLink {
  ProvisionHttp& http;
  std::string_view base_url;
};

struct BrokerAnswer {
  std::uint16_t status = 0;
  std::optional<WipedJson> json;
};

// One POST of a grant body to the broker's token path. A refused or unreachable transport is
// "BROKER_UNREACHABLE"; the client's other errors pass unchanged.
Result<BrokerAnswer> exchange_oauth_code(const BrokerLink& broker, WipedJson grant);

struct BrokerTokens {
  SecretString access_token;
  SecretString refresh_token;
  std::uint64_t expires_in = 0;
};

// The tokens of a 200 answer; nothing when it is not {"ok": true, "expiresIn": 1..315360000, "accessToken",
// "refreshToken"} with tokens of 1 to 16384 bytes.
std::optional<BrokerTokens> parse_broker_tokens(const std::optional<WipedJson>& json);

// The error of an answer other than 200: the broker's own code when it names one we know, else by status.
AppError map_broker_error(const BrokerAnswer& answer);

// A grant exchanged and checked: the tokens, "INTERNAL" for a 200 answer that fails its checks, or the mapped
// error.
Result<BrokerTokens> request_broker_tokens(const BrokerLink& broker, WipedJson grant);

// The oauth credential of fresh tokens; `now` is taken just before the exchange was sent.
SupabaseAccess oauth_access(BrokerTokens tokens, std::uint64_t now);

// The access token for one Management API call. An oauth token near its end is refreshed first: the rotated
// tokens replace the record's (so a second refresh in the same run presents the new refresh token), the record
// is saved, and a copy in `memory` that carried the spent refresh token is replaced too. "SUPABASE_ACCESS_NEEDED"
// without a credential, without a refresh token when one is needed, or when the broker refuses the refresh.
Result<SecretString> refresh_access_token(const BrokerLink& broker, SetupState& state, StateFile& file,
                                          ProvisionState& memory, std::uint64_t now);

// The same for a credential held outside any state file, as a server update holds its copy of the one in
// memory: the rotated tokens replace `access` and the copy in `memory` that carried the spent refresh token.
Result<SecretString> refresh_held_access_token(const BrokerLink& broker, SupabaseAccess& access,
                                               ProvisionState& memory, std::uint64_t now);

// Asks the broker to revoke an oauth credential's refresh token; true only for a 200 answer. Never an error:
// a personal token or a credential without a refresh token sends nothing.
bool revoke_refresh_token(const BrokerLink& broker, const SupabaseAccess& access);

}  // namespace cva

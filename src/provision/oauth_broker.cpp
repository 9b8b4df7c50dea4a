/*
 * Trades OAuth grants for Supabase tokens through a broker, renews an access token that is near
 * its end, and asks for a refresh token to be revoked. Requests go out through one POST helper;
 * the answer to a grant is then either parsed into tokens or mapped to an application error. A
 * refresh token counts as spent once it has been exchanged, so both refresh functions put the
 * rotated tokens into the caller's credential and into the shared in-memory copy that held the
 * same token. Callers pass the current time in, and expiries are absolute seconds on that same
 * clock.
 */
#include "provision/oauth_broker.h"

#include <limits>
#include <utility>

#include "protect/hidden.h"
#include "provision/setup_state_file.h"

namespace cva {
namespace {

// The codes recognised by name in an answer's error object. OAUTH_REFUSED has to stay first, since
// kOAuthRefused picks it by position and the renewal compares against it.
constexpr AppError kBrokerErrorCodes[] = {
    AppError::code("OAUTH_REFUSED"), AppError::code("OAUTH_UNAVAILABLE"), AppError::code("SETUP_DONE"),
    AppError::code("FORBIDDEN"),     AppError::code("BAD_REQUEST"),       AppError::code("RATE_LIMITED"),
};
constexpr AppError kOAuthRefused = kBrokerErrorCodes[0];

std::optional<AppError> broker_error_code(const std::optional<WipedJson>& json) {
  if (!json || !json->is_object()) return std::nullopt;
  const auto error = json->find("error");
  if (error == json->end() || !error->is_object()) return std::nullopt;
  const auto code = error->find("code");
  if (code == error->end() || !code->is_string()) return std::nullopt;
  const auto& text = code->get_ref<const WipedString&>();
  // The result is the table's own entry, so an unlisted code yields nothing and the caller falls
  // back to the HTTP status.
  for (const AppError& known : kBrokerErrorCodes) {
    if (std::string_view(text) == known.carried()) return known;
  }
  return std::nullopt;
}

// The limit counts bytes, not characters. A missing, non-string, empty or oversized member gives
// the same empty result, so one check at the caller covers them.
std::optional<SecretString> token_member(const WipedJson& json, const char* name) {
  const auto member = json.find(name);
  if (member == json.end() || !member->is_string()) return std::nullopt;
  const auto& text = member->get_ref<const WipedString&>();
  if (text.empty() || text.size() > kMaxBrokerTokenBytes) return std::nullopt;
  return SecretString(std::string_view(text));
}

// A POST of `body` to the broker path `path` below its base address; the address, which carries a hidden
// path, is wiped once sent.
Result<JsonResponse> post_to_broker(const BrokerLink& broker, const SecretString& path, WipedJson body,
                                    std::chrono::seconds timeout) {
  JsonRequest request;
  request.method = HttpMethod::post;
  request.url = join_url(broker.base_url, path.view());
  request.timeout = timeout;
  request.body = std::move(body);
  auto response = send_json_request(broker.http, request);
  // Runs before the result is looked at, so a failed send wipes the address as well.
  secure_zero(request.url.data(), request.url.size());
  return response;
}

// An expiry already past gives 0 instead of wrapping: 100 against a `now` of 160 would otherwise
// become a huge unsigned number, and the dead token would look fresh.
std::uint64_t seconds_left(std::uint64_t expires_at, std::uint64_t now) {
  return expires_at > now ? expires_at - now : 0;
}

// A copy of the credential held in memory that carried the refresh token just spent is out of date.
Result<void> replace_spent_memory_copy(ProvisionState& memory, std::string_view spent_refresh_token,
                                       const SupabaseAccess& renewed) {
  // The lock is held until the function returns, so the comparison and the replacement are one
  // step for other threads.
  auto held = lock_state(memory.access);
  if (!held) return held.error();
  const auto& copy = **held;
  // A copy with another refresh token is a different credential, or one already renewed, and must
  // not be overwritten. The pointer is swapped for a new object instead of changing the old one,
  // so whoever still holds the old pointer keeps reading consistent values.
  if (copy && copy->refresh_token && copy->refresh_token->view() == spent_refresh_token)
    **held = std::make_shared<const SupabaseAccess>(copy_access(renewed));
  return {};
}

// The token to use now; one near its end is renewed first, the record taking the rotated tokens and `spent`
// the refresh token given up for them.
Result<SecretString> renewed_access_token(const BrokerLink& broker, SupabaseAccess& access, std::uint64_t now,
                                          std::optional<SecretString>& spent) {
  // Personal tokens and credentials without an expiry are handed out as they are. With the limit
  // at 119, a token with 120 seconds left is still used and one with 119 is renewed.
  if (access.kind == SupabaseAccess::Kind::personal_token || !access.expires_at ||
      seconds_left(*access.expires_at, now) > kRefreshWhenSecondsLeft)
    return SecretString(access.access_token.view());
  if (!access.refresh_token) return AppError(AppError::Kind::SupabaseAccessNeeded);

  WipedJson grant = {{"grantType", "refresh_token"}, {"refreshToken", WipedString(access.refresh_token->view())}};
  auto tokens = request_broker_tokens(broker, std::move(grant));
  if (!tokens) {
    // A refused refresh token calls for a new sign-in, hence the different error. Other failures
    // pass through, and on both paths `access` and `spent` stay untouched.
    if (tokens.error() == kOAuthRefused) return AppError(AppError::Kind::SupabaseAccessNeeded);
    return tokens.error();
  }
  // Must come before the assignment below, which replaces the whole record and the old refresh
  // token with it. A filled `spent` is also how the callers learn that a renewal took place.
  spent = std::move(*access.refresh_token);
  access = oauth_access(std::move(*tokens), now);
  return SecretString(access.access_token.view());
}

}  // namespace

Result<BrokerAnswer> exchange_oauth_code(const BrokerLink& broker, WipedJson grant) {
  const SecretString path = oauth_broker_token_path();
  auto response = post_to_broker(broker, path, std::move(grant), kBrokerExchangeTimeout);
  if (!response) {
    // The client reports transport failures with Supabase kinds, but the peer of this request is
    // the broker, so those two are renamed.
    const auto kind = response.error().kind();
    if (kind == AppError::Kind::SupabaseRefused || kind == AppError::Kind::SupabaseUnreachable)
      return AppError(AppError::Kind::BrokerUnreachable);
    return response.error();
  }
  return BrokerAnswer{response->status, std::move(response->json)};
}

std::optional<BrokerTokens> parse_broker_tokens(const std::optional<WipedJson>& json) {
  if (!json || !json->is_object()) return std::nullopt;
  const auto ok = json->find("ok");
  if (ok == json->end() || !ok->is_boolean() || !ok->get<bool>()) return std::nullopt;
  const auto expires_in = json->find("expiresIn");
  // A negative integer is read as a signed number and a fraction as a float: neither is unsigned.
  if (expires_in == json->end() || !expires_in->is_number_unsigned()) return std::nullopt;
  const auto seconds = expires_in->get<std::uint64_t>();
  if (seconds < 1 || seconds > kMaxBrokerExpiresIn) return std::nullopt;
  auto access = token_member(*json, "accessToken");
  auto refresh = token_member(*json, "refreshToken");
  // One token without the other is rejected: the access token serves the next call, and the later
  // renewal depends on the refresh token.
  if (!access || !refresh) return std::nullopt;
  return BrokerTokens{std::move(*access), std::move(*refresh), seconds};
}

// A known code in the body outranks the status. Without one, 429 is busy, 503 is busy only when no
// JSON came with it, other 5xx are unreachable, and the rest, such as a 404, is internal.
AppError map_broker_error(const BrokerAnswer& answer) {
  if (auto code = broker_error_code(answer.json)) return *code;
  if (answer.status == 429) return AppError::Kind::BrokerBusy;
  if (answer.status == 503) return answer.json ? AppError::Kind::BrokerUnreachable : AppError::Kind::BrokerBusy;
  if (answer.status >= 500 && answer.status <= 599) return AppError::Kind::BrokerUnreachable;
  return AppError::internal();
}

Result<BrokerTokens> request_broker_tokens(const BrokerLink& broker, WipedJson grant) {
  auto answer = exchange_oauth_code(broker, std::move(grant));
  if (!answer) return answer.error();
  if (answer->status != 200) return map_broker_error(*answer);
  auto tokens = parse_broker_tokens(answer->json);
  if (!tokens) return AppError::internal();
  return std::move(*tokens);
}

SupabaseAccess oauth_access(BrokerTokens tokens, std::uint64_t now) {
  // The sum stops at the largest value instead of wrapping into the past. With `now` 10 below the
  // maximum and a lifetime of 60, room is 10 and the expiry becomes the maximum; with 1000 and
  // 3600 it is 4600.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - now;
  const std::uint64_t expires_at = tokens.expires_in > room ? std::numeric_limits<std::uint64_t>::max()
                                                            : now + tokens.expires_in;
  return SupabaseAccess{SupabaseAccess::Kind::oauth, std::move(tokens.access_token),
                        std::move(tokens.refresh_token), expires_at};
}

Result<SecretString> refresh_access_token(const BrokerLink& broker, SetupState& state, StateFile& file,
                                          ProvisionState& memory, std::uint64_t now) {
  if (!state.supabase_access) return AppError(AppError::Kind::SupabaseAccessNeeded);
  std::optional<SecretString> spent;
  auto token = renewed_access_token(broker, *state.supabase_access, now, spent);
  // An empty `spent` means that the token was still good or the renewal failed; nothing changed,
  // so there is nothing to store.
  if (!token || !spent) return token;
  // Memory comes before the file, so when the save fails `state` and memory already hold the
  // rotated tokens, although the caller gets the save's error.
  auto replaced = replace_spent_memory_copy(memory, spent->view(), *state.supabase_access);
  if (!replaced) return replaced.error();
  auto saved = save_setup_state(file.path, state, file.keys);
  if (!saved) return saved.error();
  return token;
}

Result<SecretString> refresh_held_access_token(const BrokerLink& broker, SupabaseAccess& access,
                                               ProvisionState& memory, std::uint64_t now) {
  std::optional<SecretString> spent;
  auto token = renewed_access_token(broker, access, now, spent);
  if (!token || !spent) return token;
  auto replaced = replace_spent_memory_copy(memory, spent->view(), access);
  if (!replaced) return replaced.error();
  return token;
}

bool revoke_refresh_token(const BrokerLink& broker, const SupabaseAccess& access) {
  if (access.kind == SupabaseAccess::Kind::personal_token || !access.refresh_token) return false;
  const SecretString path = oauth_broker_revoke_path();
  WipedJson body = {{"refreshToken", WipedString(access.refresh_token->view())}};
  auto response = post_to_broker(broker, path, std::move(body), kBrokerRevokeTimeout);
  // A failed send and an answer with another status both come out as false.
  return response && response->status == 200;
}

}  // namespace cva

/*
 * Checks how the OAuth broker's answers become error codes, tokens and a stored access, and when
 * that access is renewed. An answer is either mapped to an error or parsed into tokens, which
 * oauth_access then turns into a record with an absolute expiry. refresh_access_token later
 * compares that expiry with the time it is given. The tests pass the time in as a number, so no
 * result depends on the clock.
 */
#include "provision/oauth_broker.h"

#include <gtest/gtest.h>

#include "provision/setup_state_file.h"
#include "support/test_support.h"

namespace cva {
namespace {

// Gives the optional that the broker functions take, where an empty one stands for a body that was
// not JSON. Text that does not parse throws, so the tables must hold valid JSON.
std::optional<WipedJson> json_of(std::string_view text) {
  return WipedJson::parse(text);
}

TEST(BrokerAnswers, ErrorsAreTheBrokersOwnCodesOrFollowTheStatus) {
  struct Case {
    std::uint16_t status;
    std::optional<std::string_view> json;  // absent: the body was not JSON
    std::string_view code;
  };
  // A code the client knows wins over the status, as with 502 and OAUTH_UNAVAILABLE. Without one,
  // 429 means busy, 503 means busy only when the body was not JSON, other statuses from 500 to 599
  // mean unreachable, and the rest are INTERNAL. Codes are matched by exact case and only inside
  // an error object, so "oauth_refused" and a bare error string do not count.
  const Case cases[] = {
      {429, std::nullopt, "BROKER_BUSY"},
      {429, R"({"message":"slow down"})", "BROKER_BUSY"},
      {503, std::nullopt, "BROKER_BUSY"},
      {503, R"({"message":"down"})", "BROKER_UNREACHABLE"},
      {502, std::nullopt, "BROKER_UNREACHABLE"},
      {500, R"({"error":{"code":"SOMETHING_ELSE"}})", "BROKER_UNREACHABLE"},
      {599, std::nullopt, "BROKER_UNREACHABLE"},
      {400, R"({"ok":false,"error":{"code":"OAUTH_REFUSED","message":"no"}})", "OAUTH_REFUSED"},
      {502, R"({"error":{"code":"OAUTH_UNAVAILABLE"}})", "OAUTH_UNAVAILABLE"},
      {409, R"({"error":{"code":"SETUP_DONE"}})", "SETUP_DONE"},
      {403, R"({"error":{"code":"FORBIDDEN"}})", "FORBIDDEN"},
      {400, R"({"error":{"code":"BAD_REQUEST"}})", "BAD_REQUEST"},
      {429, R"({"error":{"code":"RATE_LIMITED"}})", "RATE_LIMITED"},
      {400, R"({"error":{"code":"oauth_refused"}})", "INTERNAL"},
      {400, R"({"error":"OAUTH_REFUSED"})", "INTERNAL"},
      {404, R"({"error":{"code":"NOT_FOUND"}})", "INTERNAL"},
      {404, std::nullopt, "INTERNAL"},
      {201, std::nullopt, "INTERNAL"},
  };
  for (const auto& c : cases) {
    BrokerAnswer answer{c.status, c.json ? json_of(*c.json) : std::nullopt};
    EXPECT_EQ(app_error_code(map_broker_error(answer)), c.code) << c.status << " " << c.json.value_or("-");
  }
}

TEST(BrokerAnswers, TokensNeedOkTrueAWholeLifetimeInRangeAndBothTokens) {
  // The longest token accepted. One case uses it as it is, and another appends an x to make 16385
  // characters, which is refused.
  const std::string token(16384, 't');
  struct Case {
    std::string json;
    bool accepted;
  };
  // The lifetime must be a JSON integer from 1 to 315360000, so 60.5 and "60" both fail. The ok
  // field must be the boolean true, not the string, and both tokens must be strings with text in
  // them. Other fields such as tokenType are ignored.
  const Case cases[] = {
      {R"({"ok":true,"expiresIn":3600,"accessToken":"a","refreshToken":"r","tokenType":"bearer"})", true},
      {R"({"ok":true,"expiresIn":1,"accessToken":"a","refreshToken":"r"})", true},
      {R"({"ok":true,"expiresIn":315360000,"accessToken":")" + token + R"(","refreshToken":"r"})", true},
      {R"({"ok":true,"expiresIn":315360001,"accessToken":"a","refreshToken":"r"})", false},
      {R"({"ok":true,"expiresIn":0,"accessToken":"a","refreshToken":"r"})", false},
      {R"({"ok":true,"expiresIn":-5,"accessToken":"a","refreshToken":"r"})", false},
      {R"({"ok":true,"expiresIn":60.5,"accessToken":"a","refreshToken":"r"})", false},
      {R"({"ok":true,"expiresIn":"60","accessToken":"a","refreshToken":"r"})", false},
      {R"({"expiresIn":60,"accessToken":"a","refreshToken":"r"})", false},
      {R"({"ok":"true","expiresIn":60,"accessToken":"a","refreshToken":"r"})", false},
      {R"({"ok":false,"expiresIn":60,"accessToken":"a","refreshToken":"r"})", false},
      {R"({"ok":true,"expiresIn":60,"accessToken":"","refreshToken":"r"})", false},
      {R"({"ok":true,"expiresIn":60,"accessToken":")" + token + R"(x","refreshToken":"r"})", false},
      {R"({"ok":true,"expiresIn":60,"accessToken":"a"})", false},
      {R"({"ok":true,"expiresIn":60,"accessToken":"a","refreshToken":7})", false},
      {R"([])", false},
  };
  for (const auto& c : cases) {
    auto tokens = parse_broker_tokens(json_of(c.json));
    // Cut to 90 characters so that a failure does not print a whole 16 KiB token.
    EXPECT_EQ(tokens.has_value(), c.accepted) << c.json.substr(0, 90);
  }
  auto tokens = parse_broker_tokens(json_of(R"({"ok":true,"expiresIn":90,"accessToken":"a1","refreshToken":"r1"})"));
  ASSERT_TRUE(tokens);
  // The lifetime is added to the current time in seconds: 1000 + 90 = 1090.
  const SupabaseAccess access = oauth_access(std::move(*tokens), 1'000);
  EXPECT_EQ(access.kind, SupabaseAccess::Kind::oauth);
  EXPECT_EQ(access.access_token.view(), "a1");
  EXPECT_EQ(access.refresh_token->view(), "r1");
  EXPECT_EQ(access.expires_at, 1'090u);
  EXPECT_EQ(parse_broker_tokens(std::nullopt).has_value(), false);
  // The sum stops at the largest value. Plain addition of 10 to UINT64_MAX - 3 would wrap round to
  // 6 and make a new token look long expired.
  EXPECT_EQ(oauth_access({SecretString("a"), SecretString("r"), 10}, UINT64_MAX - 3).expires_at, UINT64_MAX);
}

// Without any allowed origin a refresh that is tried fails with "NOT_ALLOWED" before anything is sent, so the
// outcome tells whether one was tried.
TEST(RefreshAccessToken, OnlyAnOAuthTokenWith119SecondsOrLessLeftIsRefreshed) {
  test::TempDir dir;
  auto http = build_http_client({});
  ASSERT_TRUE(http);
  ProvisionState memory;
  StateFile file{dir / "state", make_key_file_source({dir.path(), std::nullopt})};
  const BrokerLink broker{*http, "https://broker.test"};
  constexpr std::uint64_t kNow = 1'800'000'000;
  struct Case {
    SupabaseAccess::Kind kind;
    std::optional<std::uint64_t> expires_at;
    bool with_refresh_token;
    std::string_view outcome;
  };
  // With 120 seconds left the stored token is returned unchanged; with 119, or once it has
  // expired, a refresh is due. If one is due but there is no refresh token, the user has to give
  // access again. A token without an expiry is never due, and a personal token is returned even
  // when its expiry is now.
  const Case cases[] = {
      {SupabaseAccess::Kind::oauth, kNow + 120, true, "access"},
      {SupabaseAccess::Kind::oauth, kNow + 119, true, "NOT_ALLOWED"},
      {SupabaseAccess::Kind::oauth, kNow - 10, true, "NOT_ALLOWED"},
      {SupabaseAccess::Kind::oauth, kNow + 119, false, "SUPABASE_ACCESS_NEEDED"},
      {SupabaseAccess::Kind::oauth, std::nullopt, true, "access"},
      {SupabaseAccess::Kind::personal_token, kNow, false, "access"},
  };
  for (const auto& c : cases) {
    SetupState state;
    state.supabase_access = SupabaseAccess{c.kind, SecretString("access"), std::nullopt, c.expires_at};
    if (c.with_refresh_token) state.supabase_access->refresh_token = SecretString("refresh");
    auto token = refresh_access_token(broker, state, file, memory, kNow);
    // Folds both outcomes into one text, so the table's last column holds either the token
    // returned or the error code.
    EXPECT_EQ(token ? std::string(token->view()) : std::string(app_error_code(token.error())), c.outcome)
        << (c.expires_at ? *c.expires_at - kNow : 0);
  }
  // A state without any stored access asks for it in the same way as one that can no longer be
  // refreshed.
  SetupState without;
  EXPECT_EQ(refresh_access_token(broker, without, file, memory, kNow).error(),
            AppError(AppError::Kind::SupabaseAccessNeeded));
}

}  // namespace
}  // namespace cva

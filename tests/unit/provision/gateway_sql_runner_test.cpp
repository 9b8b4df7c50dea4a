#include "provision/gateway_sql_runner.h"

#include <gtest/gtest.h>

#include "provision/server_sql.h"
#include "support/provision_stand_in.h"

namespace cva {
namespace {

using json = Json;

// Copies the text out for comparison; the value must hold a string.
std::string text_of(const WipedJson& value) {
  return std::string(value.get_ref<const WipedString&>());
}

TEST(GatewaySqlRunner, AppliesTheBundleOnceAndConfiguresTheStackOnItsDatabase) {
  test::SelfHostedStack s;
  const auto bundle = load_server_bundle(std::filesystem::path(CVA_RESOURCES_DIR) / "server");
  ASSERT_TRUE(bundle);
  const std::size_t n = bundle->manifest.migrations.size();

  EXPECT_FALSE(*all_migrations_applied(s.runner, *bundle));
  std::vector<std::string> details;
  const auto record = [&](std::string_view d) { details.emplace_back(d); };
  ASSERT_TRUE(apply_migrations(s.runner, *bundle, record));
  // Progress is reported once for each migration applied, ending with "n of n".
  ASSERT_EQ(details.size(), n);
  EXPECT_EQ(details.back(), "Migration " + std::to_string(n) + " of " + std::to_string(n));
  EXPECT_TRUE(*all_migrations_applied(s.runner, *bundle));
  details.clear();
  // The second run finds the migrations recorded and skips them, so the callback stays silent. The
  // count of n rows below confirms that none was recorded twice.
  ASSERT_TRUE(apply_migrations(s.runner, *bundle, record));
  EXPECT_TRUE(details.empty());
  EXPECT_EQ(
      (*s.runner.run_sql("select count(*)::int as n from supabase_migrations.schema_migrations;"))[0]["n"],
      static_cast<std::int64_t>(n));

  // Mixes what could break out of a quoted literal or be changed by it: single quotes,
  // backslashes, dollar quotes, an escape sequence, control characters and a non-ASCII letter. It
  // must come back byte for byte.
  const std::string literal = "it's \\' a '' back\\slash $$ \\x41 \n\t\xc3\xbc";
  const auto rows = s.runner.run_sql("select " + sql_quote(literal) + " as v;");
  ASSERT_TRUE(rows);
  EXPECT_EQ(text_of((*rows)[0]["v"]), literal);

  const SecretString secret("c2OhbqC7CENyTWBzgWDbvF6gKv4sey02Q3qlZo7eIWQv");
  const ServerConfigArgs args{"https://supabase.company.example",
                              "https://supabase.company.example",
                              "https://auth-broker.halvreth.example",
                              "http://kong:8000",
                              SecretString(secret.view()),
                              "acme"};
  // False before configuration is an answer and not an error. Afterwards the secret and the
  // backend address must both match, as the two mismatches below show.
  EXPECT_FALSE(*server_config_verified(s.runner, secret, args.backend_url));
  ASSERT_TRUE(configure_server(s.runner, args, *bundle));
  EXPECT_TRUE(*server_config_verified(s.runner, secret, args.backend_url));
  EXPECT_FALSE(*server_config_verified(s.runner, SecretString("another"), args.backend_url));
  EXPECT_FALSE(*server_config_verified(s.runner, secret, "https://other.example"));
  ASSERT_TRUE(set_server_version(s.runner, *bundle));
  EXPECT_EQ(text_of((*s.runner.run_sql(
                "select value from private.config where key = 'server_version';"))[0]["value"]),
            bundle->manifest.server_version);

  // Marks setup as finished directly in the table; from then on the same configuration call must
  // be turned down.
  ASSERT_TRUE(
      s.runner.run_sql("insert into private.config (key, value) values ('setup_done_at', now()::text);"));
  EXPECT_EQ(configure_server(s.runner, args, *bundle).error(), AppError::code("SETUP_DONE"));
}

TEST(GatewaySqlRunner, MapsTheGatewaysAnswers) {
  test::SelfHostedStack s;
  struct Case {
    const char* name;
    int status;
    json body;
    json headers;
    AppError expected;
  };
  const json as_json = {{"content-type", "application/json"}};
  const AppError refused(AppError::Kind::SupabaseRefused), access(AppError::Kind::SupabaseAccessNeeded),
      unreachable(AppError::Kind::SupabaseUnreachable);
  // A 401 is judged by its challenge: the Basic scheme, in any case and with spaces before it,
  // means refused, while another scheme or none means access is needed. For finished setup, both
  // the message and state 22023 are required. The code field wins over the formatted error, which
  // is consulted when the code is absent; the same words under 42501 are a plain refusal. A 200
  // whose body is no array of rows is refused as well.
  const Case kCases[] = {
      {"Basic challenge with a realm", 401, "", {{"www-authenticate", "Basic realm=\"stack\""}}, refused},
      {"Basic challenge in capitals", 401, "", {{"www-authenticate", "  BASIC"}}, refused},
      {"a scheme that only begins with basic", 401, "", {{"www-authenticate", "Basically realm=x"}}, access},
      {"Bearer challenge", 401, "", {{"www-authenticate", "Bearer"}}, access},
      {"no challenge", 401, "", json::object(), access},
      {"forbidden", 403, "", json::object(), access},
      {"time-out", 504, "", json::object(), unreachable},
      {"unavailable", 503, "", json::object(), unreachable},
      {"plain-text bad gateway", 502, "bad gateway", {{"content-type", "text/plain"}}, refused},
      {"setup finished by its code",
       400,
       {{"code", "22023"},
        {"message", "setup is finished"},
        {"formattedError", "ERROR:  42501: setup is finished"}},
       as_json,
       AppError::code("SETUP_DONE")},
      {"setup finished in the formatted error",
       400,
       {{"message", "setup is finished"}, {"formattedError", "ERROR:  22023: setup is finished"}},
       as_json,
       AppError::code("SETUP_DONE")},
      {"another state with the same words",
       400,
       {{"code", "42501"}, {"message", "setup is finished"}},
       as_json,
       refused},
      {"an object where rows belong", 200, {{"rows", json::array()}}, as_json, refused},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The prepared answer serves one request, so it is used up before the next case. Bodies given
    // as text are sent as they are, and JSON ones as their serialized form.
    s.stand_in.control("POST", "faults",
                       {{"host", "supabase.company.example"},
                        {"path", "/pg/query"},
                        {"times", 1},
                        {"status", c.status},
                        {"body", c.body.is_string() ? c.body : json(c.body.dump())},
                        {"headers", c.headers}});
    const auto rows = s.runner.run_sql("select 1;");
    ASSERT_FALSE(rows);
    EXPECT_EQ(rows.error(), c.expected);
  }
  // With the prepared answers spent, a real query works again on the same runner.
  const auto rows = s.runner.run_sql("select 1 as one;");
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0]["one"], 1);

  // The service key travels in both places the gateway may look.
  const json log = s.stand_in.control("GET", "requests?host=supabase.company.example&path=/pg/query").body;
  ASSERT_TRUE(log.is_array() && !log.empty());
  // The last entry belongs to the query just made.
  const json& headers = log.back().at("headers");
  EXPECT_TRUE(headers.contains("apikey"));
  EXPECT_TRUE(headers.contains("authorization"));
}

TEST(GatewaySqlRunner, JudgesTheStacksAuthSettings) {
  struct Case {
    const char* settings;
    bool ok;
  };
  // Sign-up must be disabled by a real boolean, since the string "true" fails, and email must be
  // on. Anonymous users may be left out or false but not true; phone has no influence. An array in
  // place of the object is judged not ok.
  constexpr Case kCases[] = {
      {R"({"disable_signup":true,"external":{"email":true}})", true},
      {R"({"disable_signup":true,"external":{"email":true,"anonymous_users":false,"phone":true}})", true},
      {R"({"disable_signup":true,"external":{"email":true,"anonymous_users":true}})", false},
      {R"({"disable_signup":true,"external":{"anonymous_users":false}})", false},
      {R"({"disable_signup":false,"external":{"email":true}})", false},
      {R"({"disable_signup":"true","external":{"email":true}})", false},
      {R"({"external":{"email":true}})", false},
      {R"([])", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(auth_settings_ok(WipedJson::parse(c.settings)), c.ok) << c.settings;
}

}  // namespace
}  // namespace cva

#include "provision/management_api.h"

#include <gtest/gtest.h>

#include "provision/server_sql.h"
#include "support/provision_stand_in.h"

namespace cva {
namespace {

using json = Json;

constexpr char kManagementApi[] = "https://api.supabase.com";

// The stand-in's Management API with the default account's token, counting how often a token is asked for.
struct ManagementFixture {
  // Members are initialised in the order they are declared: the token and the HTTP client are made
  // from stand_in, and api from http. Moving stand_in or http further down would read an object
  // that does not exist yet.
  test::StandIn stand_in;
  // Public and changeable on purpose: the callback given to api reads this member at each call, so
  // a test can swap the token after construction.
  std::string token = stand_in.control("GET", "platform").body.value("accessToken", "");
  int tokens_given = 0;
  ProvisionHttp http = std::move(*build_http_client({kManagementApi}, test::provision_reach(stand_in)));
  // The callback holds the address of this fixture, so the fixture must stay where it was built. A
  // copy's api would still count and read the token in the first one.
  ManagementApi api{http, kManagementApi, [this]() -> Result<SecretString> {
                      ++tokens_given;
                      return SecretString(token);
                    }};

  // Queues one answer for the next matching path and method; a test that needs two faulty answers
  // calls this twice. The body field is a string either way: a JSON string goes as it is, and any
  // other value is dumped to text first.
  void fault(const std::string& path, int status, const json& body, const char* method = "POST") {
    stand_in.control("POST", "faults",
                     {{"host", "api.supabase.com"},
                      {"path", path},
                      {"method", method},
                      {"times", 1},
                      {"status", status},
                      {"body", body.is_string() ? body : json(body.dump())},
                      {"headers", {{"content-type", "application/json"}}}});
  }

  // Creates a project in the first organisation listed. On failure it records the error and
  // returns an empty string, so callers assert that the ref is not empty before they put it into a
  // path.
  std::string new_project() {
    const auto organizations = list_organizations(api);
    EXPECT_TRUE(organizations && !organizations->empty());
    const SecretString password("a-database-password");
    auto ref = create_project(api, {"Acme server", organizations->front().slug, password});
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a ref.
    EXPECT_TRUE(ref) << app_error_code(ref.error());
    return ref ? *ref : "";
  }
};

// Copies the text into a plain string so it can be compared with a literal. A value that is not a
// string makes get_ref throw, which fails the test.
std::string text_of(const WipedJson& value) {
  return std::string(value.get_ref<const WipedString&>());
}

TEST(ManagementSqlRunner, AppliesTheBundleOnceOnANewProjectAskingForATokenEachTime) {
  ManagementFixture m;
  const std::string ref = m.new_project();
  ASSERT_FALSE(ref.empty());
  const auto bundle = load_server_bundle(std::filesystem::path(CVA_RESOURCES_DIR) / "server");
  ASSERT_TRUE(bundle);
  ManagementSqlRunner runner(m.api, ref);

  // Taken after the project exists, so the calls made to create it do not count towards the total
  // below.
  const int before = m.tokens_given;
  std::vector<std::string> details;
  const auto record = [&](std::string_view d) { details.emplace_back(d); };
  ASSERT_TRUE(apply_migrations(runner, *bundle, record));
  const std::size_t n = bundle->manifest.migrations.size();
  EXPECT_EQ(details.size(), n);
  // A bundle of three migrations would have to give five tokens. Keeping one token for several
  // statements would make the difference smaller than n + 2.
  EXPECT_EQ(m.tokens_given - before, static_cast<int>(n + 2));  // bootstrap, versions, each migration
  // The callback reports applied migrations only, so a second run over the same project must leave
  // the cleared list empty.
  details.clear();
  ASSERT_TRUE(apply_migrations(runner, *bundle, record));
  EXPECT_TRUE(details.empty());
  EXPECT_TRUE(*all_migrations_applied(runner, *bundle));

  // Holds a quote, single and double backslashes, doubled quotes, a dollar tag, a newline and a
  // two-byte UTF-8 character. Reading the same text back from the database shows that quoting
  // neither ends the literal early nor changes a byte.
  const std::string literal = "o'brien \\' '' \\\\ $q$ \n\xc3\xa9";
  const auto rows = runner.run_sql("select " + sql_quote(literal) + " as v;");
  ASSERT_TRUE(rows);
  EXPECT_EQ(text_of((*rows)[0]["v"]), literal);

  const std::string backend = "https://" + ref + ".supabase.co";
  const SecretString secret("c2OhbqC7CENyTWBzgWDbvF6gKv4sey02Q3qlZo7eIWQv");
  const ServerConfigArgs args{backend,
                              backend,
                              "https://auth-broker.halvreth.example",
                              "http://kong:8000",
                              SecretString(secret.view()),
                              "acme"};
  ASSERT_TRUE(configure_server(runner, args, *bundle));
  EXPECT_TRUE(*server_config_verified(runner, secret, backend));
  // This row closes the setup, and configure_server then answers SETUP_DONE. The successful
  // configuration and its verification therefore have to come before it.
  ASSERT_TRUE(
      runner.run_sql("insert into private.config (key, value) values ('setup_done_at', now()::text);"));
  EXPECT_EQ(configure_server(runner, args, *bundle).error(), AppError::code("SETUP_DONE"));
  EXPECT_EQ(runner.run_sql("select * from no_such_table;").error(),
            AppError(AppError::Kind::SupabaseRefused));

  // The status is 200, but the body is an object where rows come as an array, so the runner must
  // refuse it and not take it for an empty result.
  m.fault("/v1/projects/" + ref + "/database/query", 200, {{"result", json::array()}});
  EXPECT_EQ(runner.run_sql("select 1;").error(), AppError(AppError::Kind::SupabaseRefused));
  m.token = "sbp_not_a_token_of_this_account";
  EXPECT_EQ(runner.run_sql("select 1;").error(), AppError(AppError::Kind::SupabaseAccessNeeded));
  // Here the token source itself fails, and its error must reach the caller. The case before got
  // the same error from the API's answer to a token it does not know.
  m.api.access_token = [] { return Result<SecretString>(AppError(AppError::Kind::SupabaseAccessNeeded)); };
  EXPECT_EQ(runner.run_sql("select 1;").error(), AppError(AppError::Kind::SupabaseAccessNeeded));
}

TEST(ManagementApi, CreatesKeysAndAuthSettingsAProjectLacks) {
  ManagementFixture m;
  const std::string ref = m.new_project();
  ASSERT_FALSE(ref.empty());
  EXPECT_FALSE(project_status(m.api, ref)->empty());

  auto keys = list_api_keys(m.api, ref);
  ASSERT_TRUE(keys);
  // A new project has neither key. The vectors are compared in order, so publishable before secret
  // is part of the expectation.
  const auto missing = missing_api_key_types(*keys);
  ASSERT_EQ(missing, (std::vector<std::string>{"publishable", "secret"}));
  for (const auto& type : missing) ASSERT_TRUE(create_api_key(m.api, ref, type));
  EXPECT_TRUE(missing_api_key_types(*list_api_keys(m.api, ref)).empty());
  const json log =
      m.stand_in.control("GET", "requests?host=api.supabase.com&path=/v1/projects/" + ref + "/api-keys").body;
  // The method is tested first, so only the bodies of POST entries are parsed. The log keeps each
  // body as text, hence the second parse.
  const auto secret_creation = std::find_if(log.begin(), log.end(), [](const json& r) {
    return r.at("method") == "POST" &&
           json::parse(r.at("body").get<std::string>()).value("type", "") == "secret";
  });
  ASSERT_NE(secret_creation, log.end());
  const json body = json::parse(secret_creation->at("body").get<std::string>());
  EXPECT_EQ(body.at("secret_jwt_template"), (json{{"role", "service_role"}}));

  EXPECT_FALSE(*auth_config_matches(m.api, ref));
  ASSERT_TRUE(write_auth_config(m.api, ref));
  EXPECT_TRUE(*auth_config_matches(m.api, ref));

  // Going through text gives a plain json copy that can be altered without touching the required
  // settings.
  json config = json::parse(required_auth_settings().dump());
  config["site_url"] = "https://other.example";
  m.fault("/v1/projects/" + ref + "/config/auth", 200, config, "GET");
  EXPECT_TRUE(*auth_config_matches(m.api, ref)) << "other keys are ignored";
  // The JSON library treats 600 and 600.0 as equal, so a plain comparison would accept this. The
  // match has to look at the number's type as well.
  config["jwt_exp"] = 600.0;
  m.fault("/v1/projects/" + ref + "/config/auth", 200, config, "GET");
  EXPECT_FALSE(*auth_config_matches(m.api, ref)) << "a floating-point 600 is not the integer";
  // A refused read must come back as an error and not as false, which would mean that the settings
  // were read and differ.
  m.fault("/v1/projects/" + ref + "/config/auth", 401, json::object(), "GET");
  EXPECT_EQ(auth_config_matches(m.api, ref).error(), AppError(AppError::Kind::SupabaseAccessNeeded));
}

TEST(ManagementApi, ProjectCreationAnswers) {
  ManagementFixture m;
  const SecretString password("a-database-password");
  // The organisation need not exist, because each creation below is answered by a queued fault.
  const NewProject project{"Acme", "any-org", password};
  const std::string limit = "reached their maximum limits for the number of active FREE Projects";
  struct Case {
    int status;
    json body;
    AppError expected;
  };
  // The limit message decides for 400 and even for 401, which would otherwise mean that access is
  // needed; with 500 the same text is just a refusal. A 201 counts as success only with a
  // well-formed ref: one with capitals and hyphens, or none at all, is refused.
  const Case kCases[] = {
      {400, {{"message", limit}}, AppError(AppError::Kind::SupabaseFreeLimit)},
      {401, {{"message", limit}}, AppError(AppError::Kind::SupabaseFreeLimit)},
      {500, {{"message", limit}}, AppError(AppError::Kind::SupabaseRefused)},
      {401, {{"message", "Unauthorized"}}, AppError(AppError::Kind::SupabaseAccessNeeded)},
      {404, {{"message", "Organization not found"}}, AppError(AppError::Kind::SupabaseRefused)},
      {201, {{"ref", "Not-A-Ref"}}, AppError(AppError::Kind::SupabaseRefused)},
      {201, {{"id", 1}}, AppError(AppError::Kind::SupabaseRefused)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body.dump() + " " + std::to_string(c.status));
    m.fault("/v1/projects", c.status, c.body);
    EXPECT_EQ(create_project(m.api, project).error(), c.expected);
  }
  m.fault("/v1/projects", 201, {{"ref", "abcdefghij0123456789"}});
  EXPECT_EQ(*create_project(m.api, project), "abcdefghij0123456789");
}

TEST(ManagementApi, ReadsOrganisationsAndKeyLists) {
  struct Case {
    const char* element;
    std::optional<std::pair<std::string, std::string>> organization;
  };
  // An overlong name counts as missing and does not reject the organisation: the slug "acme" takes
  // its place, giving acme for both fields.
  const std::string long_name(257, 'n');
  const std::string with_long_name = R"({"slug":"acme","name":")" + long_name + "\"}";
  // Texts are trimmed, an empty or absent slug falls back to the id, and a missing name falls back
  // to the slug. Control characters, U+0085 among them, and values that are not strings are not
  // accepted, so without an id nothing is left to identify the organisation.
  const Case kCases[] = {
      {R"({"slug":" acme ","name":" Acme Ltd "})", std::pair<std::string, std::string>{"acme", "Acme Ltd"}},
      {R"({"slug":"","id":"org-1","name":"Acme"})", std::pair<std::string, std::string>{"org-1", "Acme"}},
      {R"({"id":"org-1"})", std::pair<std::string, std::string>{"org-1", "org-1"}},
      {with_long_name.c_str(), std::pair<std::string, std::string>{"acme", "acme"}},
      {R"({"slug":"a\u0007b","name":"Acme"})", std::nullopt},
      {R"({"slug":"a\u0085b","name":"Acme"})", std::nullopt},
      {R"({"slug":1,"name":"Acme"})", std::nullopt},
      {R"({"name":"Acme"})", std::nullopt},
      {R"("acme")", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.element);
    const auto organization = parse_organization(WipedJson::parse(c.element));
    // Asserted, because the comparisons below dereference both sides once one of them is present.
    ASSERT_EQ(organization.has_value(), c.organization.has_value());
    if (organization) {
      EXPECT_EQ(organization->slug, c.organization->first);
      EXPECT_EQ(organization->name, c.organization->second);
    }
  }
  // The bound counts characters and not bytes: two é take four bytes and still fit a bound of 2,
  // while a third is one too many.
  EXPECT_EQ(bounded_text_field(WipedJson::parse(R"({"k":"\u00e9\u00e9"})"), "k", 2), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(bounded_text_field(WipedJson::parse(R"({"k":"\u00e9\u00e9\u00e9"})"), "k", 2), std::nullopt);

  // A key counts only under the name "default", so the secret key named "other" is still reported
  // missing. The bare "x" is skipped. A body that is not an array, as in the next check, leaves
  // both types missing.
  EXPECT_EQ(missing_api_key_types(WipedJson::parse(
                R"([{"type":"publishable","name":"default"},{"type":"secret","name":"other"},"x"])")),
            std::vector<std::string>{"secret"});
  EXPECT_EQ(missing_api_key_types(WipedJson::parse(R"({"type":"secret","name":"default"})")),
            (std::vector<std::string>{"publishable", "secret"}));
}

}  // namespace
}  // namespace cva

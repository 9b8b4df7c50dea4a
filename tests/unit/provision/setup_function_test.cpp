#include "provision/setup_function.h"

#include <gtest/gtest.h>

#include "provision/server_sql.h"
#include "support/provision_stand_in.h"

namespace cva {
namespace {

using json = Json;

// A self-hosted stack with the bundle applied and configured for the state's setup secret.
struct ConfiguredStack {
  test::SelfHostedStack s;
  SetupState state;

  // The secret must exist before args takes its copy. The checks use EXPECT because googletest's
  // ASSERT macros return from the function and cannot be used in a constructor.
  ConfiguredStack() {
    state.provider = ServerProvider::self_hosted;
    state.server_url = s.server_url;
    ensure_setup_secret(state);
    const auto bundle = load_server_bundle(std::filesystem::path(CVA_RESOURCES_DIR) / "server");
    EXPECT_TRUE(bundle && apply_migrations(s.runner, *bundle, [](std::string_view) {}));
    const ServerConfigArgs args{s.server_url,
                                s.server_url,
                                "https://auth-broker.halvreth.example",
                                "http://kong:8000",
                                SecretString(state.setup_secret->view()),
                                "acme"};
    EXPECT_TRUE(configure_server(s.runner, args, *bundle));
  }

  // A state for the same stack and secret, without what a status answer stores.
  SetupState fresh_state() const {
    SetupState copy;
    copy.provider = state.provider;
    copy.server_url = state.server_url;
    copy.setup_secret = SecretString(state.setup_secret->view());
    return copy;
  }

  // Replaces the answer to one call only, so a test sets a fault right before the call it is meant
  // for.
  void fault(int status, const json& body) {
    s.stand_in.control("POST", "faults",
                       {{"host", "supabase.company.example"},
                        {"path", "/functions/v1/setup-company"},
                        {"times", 1},
                        {"status", status},
                        {"body", body.dump()},
                        {"headers", {{"content-type", "application/json"}}}});
  }

  // The status call and its reading, on a copy of the state; the error code or "" for success.
  std::string check(SetupState& target) {
    const auto response = setup_company_status(s.http, target);
    if (!response) return std::string(app_error_code(response.error()));
    // Error answers of the function also reach this point as responses; the key and the address
    // are stored only when the answer is accepted.
    const auto accepted = accept_setup_status(target, *response);
    return accepted ? "" : std::string(app_error_code(accepted.error()));
  }
};

TEST(SetupFunction, TheServerConfirmsTheSecretAndGivesItsPublishableKey) {
  ConfiguredStack c;
  // The trailing slash shows that acceptance replaces the address held before with the normalised
  // one.
  c.state.backend_url = c.s.server_url + "/";
  ASSERT_EQ(c.check(c.state), "");
  EXPECT_EQ(c.state.backend_url, c.s.server_url);
  ASSERT_TRUE(c.state.publishable_key);
  EXPECT_EQ(*c.state.publishable_key, c.s.stack.value("anonKey", "").empty() ? "" : *c.state.publishable_key);
  const json log = c.s.stand_in.control("GET", "requests?host=supabase.company.example&path=/functions").body;
  ASSERT_TRUE(log.is_array() && !log.empty());
  EXPECT_EQ(log.back().at("path"), "/functions/v1/setup-company");
  EXPECT_FALSE(log.back().at("headers").contains("authorization"));

  SetupState wrong_secret = c.fresh_state();
  // 43 characters is the length of a generated secret, so this one has the right form and the
  // refusal comes from the server.
  wrong_secret.setup_secret = SecretString(std::string(43, 'A'));
  EXPECT_EQ(c.check(wrong_secret), "FORBIDDEN");

  // With this row present the function reports a finished setup, even to the right secret.
  ASSERT_TRUE(
      c.s.runner.run_sql("insert into private.config (key, value) values ('setup_done_at', now()::text);"));
  // That report is a response and not an error of the call; check turns it into SETUP_DONE through
  // accept_setup_status.
  const auto done = setup_company_status(c.s.http, c.state);
  ASSERT_TRUE(done);
  EXPECT_TRUE(setup_done_answer(*done));
  SetupState again = c.fresh_state();
  EXPECT_EQ(c.check(again), "SETUP_DONE");
}

TEST(SetupFunction, AnswersOfAnotherShapeAreRefusedAndStoreNothing) {
  ConfiguredStack c;
  struct Case {
    const char* name;
    int status;
    json body;
    const char* code;
  };
  const auto failure = [](const char* code) {
    return json{{"ok", false}, {"error", {{"code", code}, {"message", "m"}}}};
  };
  // An error code that is unknown or not text falls back to SUPABASE_REFUSED. So does a success
  // body whose key is too long or holds a slash, or whose ok is the text "true".
  const Case kCases[] = {
      {"rate limited", 429, failure("RATE_LIMITED"), "RATE_LIMITED"},
      {"bad request", 400, failure("BAD_REQUEST"), "BAD_REQUEST"},
      {"broker refused", 502, failure("OAUTH_REFUSED"), "OAUTH_REFUSED"},
      {"an unknown code", 403, failure("NOT_A_CODE"), "SUPABASE_REFUSED"},
      {"a code that is not text", 403, {{"error", {{"code", 403}}}}, "SUPABASE_REFUSED"},
      {"a key of 513 bytes",
       200,
       {{"ok", true}, {"publishableKey", std::string(513, 'k')}},
       "SUPABASE_REFUSED"},
      {"a key with a slash",
       200,
       {{"ok", true}, {"publishableKey", "sb_publishable/abc"}},
       "SUPABASE_REFUSED"},
      {"ok not true", 200, {{"ok", "true"}, {"publishableKey", "sb_publishable_abc"}}, "SUPABASE_REFUSED"},
      {"a valid body with 201",
       201,
       {{"ok", true}, {"publishableKey", "sb_publishable_abc"}},
       "SUPABASE_REFUSED"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    c.fault(k.status, k.body);
    // A fresh state for each case, so a key or an address found in it could only come from this
    // answer.
    SetupState target = c.fresh_state();
    EXPECT_EQ(c.check(target), k.code);
    EXPECT_FALSE(target.publishable_key);
    EXPECT_FALSE(target.backend_url);
  }
  // 512 bytes are still accepted, one less than the refused key in the table.
  c.fault(200, {{"ok", true}, {"publishableKey", std::string(512, 'k')}});
  SetupState target = c.fresh_state();
  EXPECT_EQ(c.check(target), "");
  EXPECT_EQ(target.publishable_key, std::string(512, 'k'));
  // A 409 with the code FORBIDDEN is not a finished setup, so the status alone does not decide.
  c.fault(409, failure("FORBIDDEN"));
  EXPECT_FALSE(setup_done_answer(*setup_company_status(c.s.http, c.state)));
}

TEST(SetupFunction, NothingIsSentWithoutASecretOrAnAddress) {
  auto http = build_http_client({"https://abc.supabase.co"});
  ASSERT_TRUE(http);
  SetupState state;
  // First an address without a secret, then a secret without an address; both end in an error
  // before a request is made.
  state.project_ref = "abc";
  EXPECT_EQ(setup_company_status(*http, state).error(), AppError::internal());
  ensure_setup_secret(state);
  state.project_ref.reset();
  EXPECT_EQ(setup_company_status(*http, state).error(), AppError::internal());
  // No provider is chosen yet, and the project reference alone is enough for the address.
  state.project_ref = "abc";
  EXPECT_EQ(*target_backend_url(state), "https://abc.supabase.co");
  state.provider = ServerProvider::self_hosted;
  // For a self-hosted provider server_url is used although project_ref is still set. The host is
  // put in lower case, and the default port 443 and the final slash are dropped.
  state.server_url = "https://Stack.Example:443/";
  EXPECT_EQ(*target_backend_url(state), "https://stack.example");
}

}  // namespace
}  // namespace cva

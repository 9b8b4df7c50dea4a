#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

#include "protect/hidden.h"
#include "provision/setup_state_file.h"
#include "support/command_harness.h"
#include "support/provision_stand_in.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::failure_code;

// Fault rules name this host to catch Management API requests only; calls to a project's own
// address, such as the health check, pass such a rule by.
constexpr char kManagementHost[] = "api.supabase.com";
constexpr char kTokenPath[] = "/corvane-ai/supabase/auth/oauth/token/supabase-v1";
// Setup runs report on channel 7, updates on 8 and the cancelled update on 9, so each list of
// messages can be compared without sorting out the others.
constexpr std::uint64_t kChannel = 7;

// A stack whose administrator closed sign-ups, as a company server needs.
const Json kClosedStack = {{"authConfig", {{"disable_signup", true}}}};

// The request log gives the authorization header as a digest in this form, so a token is checked
// by hashing "Bearer " plus the token and comparing the texts. The result has 7 + 64 = 71
// characters.
std::string digest_of(std::string_view secret) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
  return "sha256:" + hex_lower(digest);
}

// The macro has to name the folder without a trailing slash, because parent_path() of a path that
// ends in a slash only drops the slash.
const fs::path kSourceRoot = fs::path(CVA_DEVSERVER_DIR).parent_path();

// Expected message counts come from the shipped manifest, so adding a migration or a function
// needs no change here. A missing or malformed file makes the parse throw while the fixture is
// being constructed.
Json bundle_manifest() {
  std::ifstream in(kSourceRoot / "resources" / "server" / "manifest.json");
  return Json::parse(in);
}

// Messages are compared as whole objects, so an absent detail has to be an explicit null; leaving
// the key out would make the comparison fail.
Json event(std::string_view step, std::string_view status, std::uint32_t done, std::uint32_t total,
           std::optional<std::string> detail = std::nullopt) {
  Json e = Json::object();
  e["step"] = std::string(step);
  e["status"] = std::string(status);
  e["done"] = done;
  e["total"] = total;
  e["detail"] = detail ? Json(*detail) : Json(nullptr);
  return e;
}

// The messages of a step that runs: "active", its items' "active" messages, "done".
void add_run(std::vector<Json>& out, std::string_view step, std::uint32_t done, std::uint32_t total,
             std::string_view item = "", std::size_t items = 0) {
  // With step "migrations", done 5, total 10 and two items this gives active 5/10, then "Migration
  // 1 of 2" and "Migration 2 of 2", both still at 5/10, and at last done 6/10. The count moves
  // only when the whole step is finished. With no items just the first and last messages remain.
  out.push_back(event(step, "active", done, total));
  for (std::size_t i = 1; i <= items; ++i)
    out.push_back(event(step, "active", done, total,
                        std::string(item) + " " + std::to_string(i) + " of " + std::to_string(items)));
  out.push_back(event(step, "done", done + 1, total));
}

// Holds one run's reply with the messages of that run alone, even when the channel already carried
// earlier ones.
struct RunOutcome {
  CommandReply reply;
  std::vector<Json> events;
};

class ProvisionRunStandIn : public test::StandInSuite {
 protected:
  // The failure test also calls this by hand for each of its cases, so everything a case depends
  // on is made anew here: settings, organization, account token and harness.
  void SetUp() override {
    StandInSuite::SetUp();
    if (HasFatalFailure()) return;
    // Puts back settings that some tests change. With zero polls a new project is ready the first
    // time it is asked for.
    control("PUT", "management/settings", {{"accessTokenSeconds", 3600}, {"projectReadyAfterPolls", 0}});
    organization_ = "org" + std::to_string(++organizations_made_);
    const Json account = control(
        "POST", "management/accounts",
        {{"organizations", {{{"name", "Acme Ltd"}, {"slug", organization_}}}}, {"freeProjectLimit", 2}});
    token_ = account.value("accessToken", "");
    app_ = make_app();
  }
  void TearDown() override { app_.reset(); }

  // Every harness made here works on the same data folder, so a harness in another process reads
  // and writes the same setup state as app_.
  std::unique_ptr<test::CommandHarness> make_app() const {
    auto app = std::make_unique<test::CommandHarness>(
        command_table(), test::fake_environment({{"XDG_DATA_HOME", (dir_ / "data").string()}}));
    app->ctx.key_source = make_key_file_source;
    app->ctx.provision_http_options = std::make_shared<HttpReach>(stand_in_->reach());
    // The server bundle is looked for in resources/server beside the executable, so this path
    // leads the run to the bundle in the source tree. No program has to exist at the path for
    // that.
    app->ctx.executable_path = [] { return std::optional<fs::path>(kSourceRoot / "corvane-ai"); };
    // Short times keep the tests quick. The bounds in the test of a project that never comes up
    // are worked out from the 2 s deadline and the 20 ms poll, so change them together.
    app->ctx.provision_timing = {20ms, 2s, 20ms};
    return app;
  }

  // Has to agree with the XDG_DATA_HOME given in make_app(); otherwise the tests would read a
  // different state file from the one the commands write.
  fs::path user_folder() const { return dir_ / "data" / kProductFolderName; }
  fs::path state_file() const { return user_folder() / std::string(provision_state_file_name().view()); }
  // A load error and an absent state both come back as nullopt, so a test that needs the state
  // checks the result or relies on a run having just saved it.
  std::optional<SetupState> stored() const {
    KeySource keys = make_key_file_source({user_folder(), std::nullopt});
    auto loaded = load_setup_state(state_file(), keys);
    return loaded ? std::move(*loaded) : std::nullopt;
  }
  // Writes the whole state, so whatever an earlier run left is replaced. The assertion ends only
  // this helper: a failed save marks the test as failed, but the caller goes on.
  void store(const SetupState& state) const {
    KeySource keys = make_key_file_source({user_folder(), std::nullopt});
    ASSERT_TRUE(save_setup_state(state_file(), state, keys));
  }
  // A wizard state holding the account's personal token, as the sign-in leaves it.
  void store_signed_in() const {
    SetupState state;
    state.supabase_access = SupabaseAccess{SupabaseAccess::Kind::personal_token, SecretString(token_),
                                           std::nullopt, std::nullopt};
    state.provider = ServerProvider::supabase_cloud;
    // Because this step is already marked as done, a run reports it with a single "done" message
    // and no "active" before it.
    state.completed_steps = {ProvisionStep::supabase_access};
    store(state);
  }

  // A rule with "statuses" answers the matching requests in order, and a null entry lets its
  // request through; "times" limits how many requests a rule takes.
  static void fault(Json fields) { control("POST", "faults", fields); }

  Json cloud_target() const {
    return {{"kind", "supabase_cloud"},
            {"organizationSlug", organization_},
            {"projectName", "Acme server"},
            {"clientSlug", "acme"}};
  }
  static Json self_hosted_target() {
    const Json stack = control("GET", "self-hosted");
    return {{"kind", "self_hosted"},
            {"serverUrl", stack.value("serverUrl", "")},
            {"serviceKey", stack.value("serviceKey", "")},
            {"clientSlug", "acme"}};
  }

  RunOutcome run(test::CommandHarness& app, const Json& target) {
    // The harness keeps the channel's messages from all runs. If five are there before the start,
    // the first five are cut off afterwards and only this run's remain.
    const std::size_t before = app.channel_messages(kChannel).size();
    const CommandReply reply = app.wait_for(
        app.start("provision_run", {{"target", target}, {"onProgress", test::channel_arg(kChannel)}}));
    auto events = app.channel_messages(kChannel);
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
    return {reply, std::move(events)};
  }
  RunOutcome run(const Json& target) { return run(*app_, target); }

  // The account's projects on the platform.
  Json projects() const {
    Json mine = Json::array();
    for (const auto& project : control("GET", "management/projects"))
      if (project.value("organization_id", "") == organization_) mine.push_back(project);
    return mine;
  }

  // How many logged requests match: method, a path that contains `path_part`, a body that begins with `body`.
  static std::size_t count_requests(std::string_view method, std::string_view path_part,
                                    std::string_view body_start = "") {
    // The path test is "contains", so "/v1/projects" also matches "/v1/projects/<ref>/api-keys".
    // Creations are therefore counted by subtraction: 13 POSTs that match "/v1/projects" less 12
    // that match "/v1/projects/" leave one creation.
    std::size_t n = 0;
    for (const auto& entry : control("GET", "requests")) {
      if (entry.value("method", "") != method) continue;
      if (entry.value("path", "").find(path_part) == std::string::npos) continue;
      // The beginning is compared with the SQL in the body's "query" field, not with the raw body.
      // Parsing without exceptions turns an unreadable body into a value that is no object, so
      // that entry is skipped.
      if (!body_start.empty()) {
        const Json body = Json::parse(entry.value("body", ""), nullptr, false);
        if (!body.is_object() || !body.value("query", "").starts_with(body_start)) continue;
      }
      ++n;
    }
    return n;
  }

  // Signs in through the browser's round trip, as the wizard does; the credential goes to the stored state.
  void sign_in_with_oauth() {
    std::thread browser;
    // The round trip runs on its own thread so that this callback returns at once and the command
    // can go on to receive the redirect.
    app_->ctx.open_uri = [&browser](const std::string& uri) {
      browser = std::thread([uri] {
        std::string url = uri;
        // Only a 302 answer is followed, for at most three requests; any other status empties the
        // URL and ends the loop.
        for (int step = 0; step < 3 && !url.empty(); ++step) {
          const auto answer = stand_in_->browse(url);
          url = answer.status == 302 ? answer.location : "";
        }
      });
      return true;
    };
    const CommandReply reply = app_->call_and_wait("provision_oauth_begin");
    // The thread has to be joined before its object goes out of scope, as destroying a joinable
    // std::thread ends the program. It is not joinable if the command failed before opening the
    // browser.
    if (browser.joinable()) browser.join();
    ASSERT_EQ(failure_code(reply), "") << reply.value;
  }

  // An update takes the credential from the running application's state, not from the state file,
  // so store_signed_in() is not enough for it.
  void use_credential_in_memory() const {
    auto held = lock_state(app_->state.provision.access);
    ASSERT_TRUE(held);
    **held = std::make_shared<const SupabaseAccess>(SupabaseAccess{
        SupabaseAccess::Kind::personal_token, SecretString(token_), std::nullopt, std::nullopt});
  }

  // The arguments are copied so that the channel can be added to them, and the messages are cut in
  // the same way as in run().
  RunOutcome update(const Json& args = Json::object()) {
    Json call = args;
    call["onProgress"] = test::channel_arg(kChannel + 1);
    const std::size_t before = app_->channel_messages(kChannel + 1).size();
    const CommandReply reply = app_->wait_for(app_->start("provision_update_server", call));
    auto events = app_->channel_messages(kChannel + 1);
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before));
    return {reply, std::move(events)};
  }

  // The first step appears only as "done" because the stored state already counts it. The other
  // nine send two messages each plus one for each item: with 3 migrations and 2 functions, 1 + 18
  // + 5 = 24 messages.
  static std::vector<Json> cloud_events(std::size_t migrations, std::size_t functions) {
    std::vector<Json> expected = {event("supabase_access", "done", 1, 10)};
    add_run(expected, "organization", 1, 10);
    add_run(expected, "create_project", 2, 10);
    add_run(expected, "wait_project", 3, 10);
    add_run(expected, "api_keys", 4, 10);
    add_run(expected, "migrations", 5, 10, "Migration", migrations);
    add_run(expected, "auth_config", 6, 10);
    add_run(expected, "server_config", 7, 10);
    add_run(expected, "deploy_functions", 8, 10, "Function", functions);
    add_run(expected, "health_check", 9, 10);
    return expected;
  }

  // Static, so that the number goes on rising from test to test and no two set-ups in this process
  // share a slug.
  static int organizations_made_;
  test::TempDir dir_;
  std::string organization_;
  std::string token_;
  std::unique_ptr<test::CommandHarness> app_;
  // Members are initialized in the order of their declaration, so the manifest has to stay above
  // the two counts that read it.
  const Json manifest_ = bundle_manifest();
  const std::size_t migrations_ = manifest_["migrations"].size();
  const std::size_t functions_ = manifest_["functions"].size();
};

int ProvisionRunStandIn::organizations_made_ = 0;

TEST_F(ProvisionRunStandIn, ANewCloudProjectIsSetUpStepByStepAndASecondRunOnlyChecksAgain) {
  store_signed_in();
  const RunOutcome first = run(cloud_target());
  ASSERT_EQ(failure_code(first.reply), "") << first.reply.value;
  EXPECT_EQ(first.events, cloud_events(migrations_, functions_));

  const Json mine = projects();
  ASSERT_EQ(mine.size(), 1u);
  const std::string ref = mine[0].value("ref", "");
  EXPECT_EQ(first.reply.value, Json({{"backendUrl", "https://" + ref + ".supabase.co"},
                                     {"publishableKey", mine[0].value("publishableKey", "")}}));
  EXPECT_EQ(mine[0]["functions"].size(), functions_);
  const auto state = stored();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->project_ref, ref);
  EXPECT_EQ(state->region, "ap-south-1");
  EXPECT_FALSE(state->db_password) << "the password is forgotten once the project is known";
  EXPECT_EQ(state->completed_steps.size(), 10u);

  // Empties the log so that the counts below cover the second run alone.
  control("DELETE", "requests");
  const RunOutcome second = run(cloud_target());
  ASSERT_EQ(failure_code(second.reply), "") << second.reply.value;
  EXPECT_EQ(second.reply.value, first.reply.value);
  std::vector<Json> checks;
  // Steps that find their work in place report only "done", with counts from 1 to 9. The health
  // check is the exception: it runs in full again.
  const char* checked[] = {"supabase_access", "organization", "create_project", "wait_project",    "api_keys",
                           "migrations",      "auth_config",  "server_config",  "deploy_functions"};
  for (std::uint32_t i = 0; i < 9; ++i) checks.push_back(event(checked[i], "done", i + 1, 10));
  add_run(checks, "health_check", 9, 10);
  EXPECT_EQ(second.events, checks);
  // Creating a project, creating a key and deploying a function are all POSTs under this path. If
  // every such POST is a database query, none of them happened again.
  EXPECT_EQ(count_requests("POST", "/v1/projects"), count_requests("POST", "/database/query"))
      << "nothing but SQL checks goes to the Management API";
  // A migration is sent as SQL that starts with "begin;", which tells it apart from the queries
  // that only look.
  EXPECT_EQ(count_requests("POST", "/database/query", "begin;"), 0u);
  EXPECT_EQ(count_requests("PATCH", "/config/auth"), 0u);
  EXPECT_EQ(projects().size(), 1u);
}

// Adopting a project has a plan of six steps that starts at the API keys, since the account,
// organization and creation steps are not needed.
TEST_F(ProvisionRunStandIn, AnExistingProjectIsAdoptedFromItsApiKeysOn) {
  store_signed_in();
  const RunOutcome created = run(cloud_target());
  ASSERT_EQ(failure_code(created.reply), "") << created.reply.value;
  const std::string ref = projects()[0].value("ref", "");

  // Overwrites the state of the first run, so the second one cannot lean on its project reference
  // or its completed steps.
  store_signed_in();  // another PC's wizard, which only knows the project's reference
  control("DELETE", "requests");
  const RunOutcome adopted =
      run({{"kind", "supabase_cloud_existing"}, {"projectRef", ref}, {"clientSlug", "acme"}});
  ASSERT_EQ(failure_code(adopted.reply), "") << adopted.reply.value;
  EXPECT_EQ(adopted.reply.value, created.reply.value);
  std::vector<Json> expected;
  add_run(expected, "api_keys", 0, 6);
  add_run(expected, "migrations", 1, 6);  // every migration is there already
  add_run(expected, "auth_config", 2, 6);
  add_run(expected, "server_config", 3, 6);
  // The functions are deployed again although the project has them, while the migrations step
  // finds nothing to send and the existing keys are read instead of created.
  add_run(expected, "deploy_functions", 4, 6, "Function", functions_);
  add_run(expected, "health_check", 5, 6);
  EXPECT_EQ(adopted.events, expected);
  EXPECT_EQ(count_requests("POST", "/api-keys"), 0u);
  EXPECT_EQ(projects().size(), 1u);
}

// One case of the failure table: the step that has to fail, the rule that makes it fail and the
// detail its last message should carry. No detail stands for a JSON null.
struct InjectedFailure {
  const char* step;
  Json fault;  // index-based on the first matching requests, so no project reference is needed
  std::optional<std::string> detail;
  const char* effect_method = "";  // the side effect the fault stopped, which the rerun makes once
  const char* effect_path = "";
  const char* effect_body = "";
};

TEST_F(ProvisionRunStandIn, AFailureAtAnyStepIsResumedByTheNextRunWithEverySideEffectOnce) {
  const auto n = migrations_;
  // For index 5 the list is four nulls and then 500, so four POSTs pass, the fifth is refused and
  // later ones pass again.
  const auto post_at = [](std::size_t index) {  // the index-th POST under /v1/projects/ fails
    Json statuses = Json::array();
    for (std::size_t i = 1; i < index; ++i) statuses.push_back(nullptr);
    statuses.push_back(500);
    return Json{
        {"host", kManagementHost}, {"method", "POST"}, {"path", "/v1/projects/"}, {"statuses", statuses}};
  };
  // Positions count matching requests of the whole run. With n = 3 migrations, POSTs 1 to 4 come
  // first, 5 to 7 are the migrations, 8 = 5 + n configures the server and 9 = 6 + n deploys the
  // first function; the auth settings are a PATCH and do not count. A new request in the runner
  // shifts these numbers. The GET cases work alike: the first read of the organizations belongs to
  // supabase_access, the second to organization.
  const std::vector<InjectedFailure> cases = {
      {"supabase_access",
       {{"method", "GET"}, {"path", "/v1/organizations"}, {"statuses", {500}}},
       std::nullopt},
      {"organization",
       {{"method", "GET"}, {"path", "/v1/organizations"}, {"statuses", {nullptr, 500}}},
       std::nullopt},
      {"create_project",
       {{"method", "POST"}, {"path", "/v1/projects"}, {"statuses", {500}}},
       std::nullopt,
       "POST",
       "/v1/projects"},
      {"wait_project", {{"method", "GET"}, {"path", "/v1/projects/"}, {"statuses", {500}}}, std::nullopt},
      {"api_keys",
       {{"method", "GET"}, {"path", "/v1/projects/"}, {"statuses", {nullptr, 500}}},
       std::nullopt},
      // Two key creations, the bookkeeping and the version query come before the first migration.
      {"migrations", post_at(5), "Migration 1 of " + std::to_string(n), "POST", "/database/query", "begin;"},
      {"auth_config",
       {{"method", "PATCH"}, {"path", "/v1/projects/"}, {"statuses", {500}}},
       std::nullopt,
       "PATCH",
       "/config/auth"},
      {"server_config", post_at(5 + n), std::nullopt, "POST", "/database/query",
       "select private.configure_server("},
      {"deploy_functions", post_at(6 + n), "Function 1 of " + std::to_string(functions_), "POST",
       "/functions/deploy"},
      {"health_check", {{"path", "/functions/v1/setup-company"}, {"statuses", {500}}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // Each case gets its own organization and harness. The counts below are exact, so they also
    // need a request log that starts empty here.
    SetUp();
    store_signed_in();
    Json injected = c.fault;
    // The health check calls the project's own address, so a rule bound to the management host
    // would not catch it.
    if (!injected.contains("host") && std::string(c.step) != "health_check")
      injected["host"] = kManagementHost;
    fault(injected);

    // The fault is used up by this run, so the same target can go through on the next one.
    const RunOutcome failed = run(cloud_target());
    EXPECT_EQ(failure_code(failed.reply), "SUPABASE_REFUSED");
    ASSERT_FALSE(failed.events.empty());
    EXPECT_EQ(failed.events.back()["step"], c.step);
    EXPECT_EQ(failed.events.back()["status"], "failed");
    EXPECT_EQ(failed.events.back()["detail"], c.detail ? Json(*c.detail) : Json(nullptr));

    const RunOutcome resumed = run(cloud_target());
    ASSERT_EQ(failure_code(resumed.reply), "") << resumed.reply.value;
    // A refused attempt stays in the log. The count for the failed step is therefore one higher
    // than in an undisturbed setup, while every other step's count has to stay the same over both
    // runs.
    const std::size_t faulted = std::string(c.effect_method).empty() ? 0 : 1;
    EXPECT_EQ(projects().size(), 1u);
    EXPECT_EQ(count_requests("POST", "/v1/projects") - count_requests("POST", "/v1/projects/"),
              1u + (std::string(c.step) == "create_project" ? 1u : 0u));
    // Two keys over both runs together: the rerun must find those of the first run and make no
    // more.
    EXPECT_EQ(count_requests("POST", "/api-keys"), 2u);
    EXPECT_EQ(count_requests("PATCH", "/config/auth"),
              1u + (std::string(c.step) == "auth_config" ? faulted : 0));
    // With n = 3 this is 3, or 4 in the case where the first migration was refused and sent again.
    EXPECT_EQ(count_requests("POST", "/database/query", "begin;"),
              n + (std::string(c.step) == "migrations" ? faulted : 0));
    EXPECT_EQ(count_requests("POST", "/database/query", "select private.configure_server("),
              1u + (std::string(c.step) == "server_config" ? faulted : 0));
    EXPECT_EQ(count_requests("POST", "/functions/deploy"),
              functions_ + (std::string(c.step) == "deploy_functions" ? faulted : 0));
    // Drops this case's harness before the next is made. After the last case gtest calls it once
    // more, which does nothing to an empty pointer.
    TearDown();
  }
}

// Here the platform carries out the creation and the connection then drops, so the client cannot
// tell whether a project exists. The rerun has to find it instead of creating a second one.
TEST_F(ProvisionRunStandIn, ACreationWhoseAnswerWasLostIsAdoptedByTheRerun) {
  store_signed_in();
  fault({{"host", kManagementHost},
         {"method", "POST"},
         {"path", "/v1/projects"},
         {"dropAfter", true},
         {"times", 1}});
  const RunOutcome lost = run(cloud_target());
  EXPECT_EQ(failure_code(lost.reply), "SUPABASE_UNREACHABLE");
  ASSERT_EQ(projects().size(), 1u) << "the platform made the project";
  const auto pending = stored();
  // The time of the request and the password are in the state although no answer came, so they are
  // saved before the request goes out. They are what the rerun has to go on, as the reference is
  // still unknown.
  ASSERT_TRUE(pending && pending->create_requested_at && pending->db_password);
  EXPECT_FALSE(pending->project_ref);

  const RunOutcome adopted = run(cloud_target());
  ASSERT_EQ(failure_code(adopted.reply), "") << adopted.reply.value;
  EXPECT_EQ(projects().size(), 1u);
  EXPECT_EQ(count_requests("POST", "/v1/projects") - count_requests("POST", "/v1/projects/"), 1u);
  EXPECT_EQ(stored()->project_ref, projects()[0].value("ref", ""));
}

TEST_F(ProvisionRunStandIn, TheFreeProjectLimitIsReportedAndLeavesNoPendingCreation) {
  control("POST", "management/accounts", {{"organizations", Json::array()}});  // another browser account
  // Replacing both members moves cloud_target(), projects() and store_signed_in() to the new
  // account, whose limit of 0 refuses the very first creation.
  organization_ = "full" + std::to_string(++organizations_made_);
  token_ =
      control("POST", "management/accounts",
              {{"organizations", {{{"name", "Full"}, {"slug", organization_}}}}, {"freeProjectLimit", 0}})
          .value("accessToken", "");
  store_signed_in();
  const RunOutcome refused = run(cloud_target());
  EXPECT_EQ(failure_code(refused.reply), "SUPABASE_FREE_LIMIT");
  EXPECT_EQ(refused.events.back(), event("create_project", "failed", 2, 10));
  const auto state = stored();
  ASSERT_TRUE(state);
  // Unlike a lost answer, a clear refusal means that no project was made, so none of the marks of
  // a pending creation may remain for the next run.
  EXPECT_FALSE(state->project_name || state->create_requested_at || state->db_password || state->project_ref);
  EXPECT_EQ(projects().size(), 0u);
}

TEST_F(ProvisionRunStandIn, AProjectThatNeverComesUpIsGivenUpAtTheDeadline) {
  store_signed_in();
  control("PUT", "management/settings", {{"projectReadyAfterPolls", 100000}});
  const auto began = std::chrono::steady_clock::now();
  const RunOutcome slow = run(cloud_target());
  EXPECT_EQ(failure_code(slow.reply), "PROJECT_NOT_READY");
  EXPECT_EQ(slow.events.back(), event("wait_project", "failed", 3, 10));
  // The run stops as soon as another wait would pass the deadline, so it may end a little before 2
  // s; the bound leaves 100 ms for that.
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1900ms);
  // 2 s at 20 ms a poll: the first poll at once, then one a wait while a further wait still ends in time.
  const std::size_t polls = count_requests("GET", "/v1/projects/");
  // 2000 ms / 20 ms gives at most 100 polls. A busy machine makes fewer, so the lower bound asks
  // only for proof that polling was repeated.
  EXPECT_GE(polls, 2u);
  EXPECT_LE(polls, 100u);
  control("PUT", "management/settings", {{"projectReadyAfterPolls", 0}});
}

TEST_F(ProvisionRunStandIn, ACancelAfterTheThirdStepEndsTheRunBeforeTheFourth) {
  store_signed_in();
  // The delay keeps the creation under way for 3 s, long enough for the cancel to arrive in the
  // middle of it.
  fault({{"host", kManagementHost},
         {"method", "POST"},
         {"path", "/v1/projects"},
         {"delayMs", 3000},
         {"times", 1}});
  const std::size_t call =
      app_->start("provision_run", {{"target", cloud_target()}, {"onProgress", test::channel_arg(kChannel)}});
  // Waits for the step's "active" message, so that the cancel cannot come before the creation step
  // has begun.
  ASSERT_TRUE(app_->run_main_until([&] {
    const auto events = app_->channel_messages(kChannel);
    return !events.empty() && events.back() == event("create_project", "active", 2, 10);
  }));
  ASSERT_TRUE(app_->call("provision_oauth_cancel"));
  const CommandReply reply = app_->wait_for(call);
  EXPECT_EQ(failure_code(reply), "CANCELLED");
  const auto events = app_->channel_messages(kChannel);
  ASSERT_GE(events.size(), 2u);
  // The creation under way is allowed to finish and is recorded as done, so the project is not
  // lost. The cancel takes effect at the start of the next step, which is why that step is the one
  // reported as failed.
  EXPECT_EQ(events[events.size() - 2], event("create_project", "done", 3, 10));
  EXPECT_EQ(events.back(), event("wait_project", "failed", 3, 10));
  EXPECT_EQ(stored()->completed_steps.back(), ProvisionStep::create_project);
}

TEST_F(ProvisionRunStandIn, SelfHostedRunsAgainForAnotherAddressAndFindsMissingFunctionsAndBadAuthSettings) {
  // An empty state: no credential and no completed step, so all six self-hosted steps run in full.
  store(SetupState{});
  control("POST", "self-hosted", kClosedStack);
  const Json target = self_hosted_target();
  const RunOutcome first = run(target);
  ASSERT_EQ(failure_code(first.reply), "") << first.reply.value;
  std::vector<Json> expected;
  add_run(expected, "connect", 0, 6);
  add_run(expected, "migrations", 1, 6, "Migration", migrations_);
  add_run(expected, "server_config", 2, 6);
  add_run(expected, "check_functions", 3, 6);
  add_run(expected, "check_auth", 4, 6);
  add_run(expected, "health_check", 5, 6);
  EXPECT_EQ(first.events, expected);
  EXPECT_EQ(first.reply.value["backendUrl"], target["serverUrl"]);

  Json moved = target;
  // An address that cannot be reached. The run fails at its first step, yet the results stored for
  // the first address have to be gone already.
  moved["serverUrl"] = "https://other.company.example";
  const RunOutcome elsewhere = run(moved);
  EXPECT_EQ(failure_code(elsewhere.reply), "SUPABASE_UNREACHABLE");
  EXPECT_EQ(elsewhere.events,
            (std::vector<Json>{event("connect", "active", 0, 6), event("connect", "failed", 0, 6)}));
  const auto state = stored();
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->backend_url || state->publishable_key);
  EXPECT_TRUE(state->completed_steps.empty()) << "the steps done for the first address count for nothing";

  // A stack without functions passes the first three steps, so the failure comes at count 3; the
  // open sign-ups below get one step further and fail at 4.
  control("POST", "self-hosted", {{"functions", false}, {"authConfig", kClosedStack["authConfig"]}});
  const RunOutcome missing = run(self_hosted_target());
  EXPECT_EQ(failure_code(missing.reply), "SERVER_FUNCTIONS_MISSING");
  EXPECT_EQ(missing.events.back(), event("check_functions", "failed", 3, 6));

  control("POST", "self-hosted", {{"authConfig", {{"disable_signup", false}}}});
  const RunOutcome open = run(self_hosted_target());
  EXPECT_EQ(failure_code(open.reply), "SERVER_AUTH_SETTINGS");
  EXPECT_EQ(open.events.back(), event("check_auth", "failed", 4, 6));
}

TEST_F(ProvisionRunStandIn, AFunctionThatAnswers404JustAfterDeploymentIsAskedAgain) {
  store(SetupState{});
  control("POST", "self-hosted", kClosedStack);
  // Two answers of 404 are within the patience of the check, so this run succeeds; the four in the
  // second half use it up.
  fault({{"path", "/functions/v1/setup-company"}, {"statuses", {404, 404}}});
  const RunOutcome settled = run(self_hosted_target());
  EXPECT_EQ(failure_code(settled.reply), "") << settled.reply.value;

  store(SetupState{});
  fault({{"path", "/functions/v1/setup-company"}, {"status", 404}, {"times", 4}});
  const RunOutcome missing = run(self_hosted_target());
  EXPECT_EQ(failure_code(missing.reply), "SERVER_FUNCTIONS_MISSING");
  // The log covers both runs: two 404s and two real answers in the first, four 404s in the second.
  EXPECT_EQ(count_requests("POST", "/functions/v1/setup-company"), 4u + 4u);
}

TEST_F(ProvisionRunStandIn, ATokenThatRunsOutDuringARunIsRefreshedOnceIntoTheRunsState) {
  store(SetupState{});
  // Just over the refresh margin at the start; the wait below takes it under.
  control("PUT", "management/settings", {{"accessTokenSeconds", 122}});
  sign_in_with_oauth();
  // Changed only after the sign-in, so the first token stays short while the refreshed one lasts
  // an hour and needs no second refresh.
  control("PUT", "management/settings", {{"accessTokenSeconds", 3600}});
  // Copied into a string because stored() returns a temporary, and a view into it would dangle
  // after this statement.
  const std::string first_refresh(stored()->supabase_access->refresh_token->view());
  // Holding one project request for 3.5 s leaves the token 122 - 3.5 = 118.5 s at most, which is
  // under the margin, so the refresh falls in the middle of the run.
  fault({{"host", kManagementHost},
         {"method", "GET"},
         {"path", "/v1/projects/"},
         {"delayMs", 3500},
         {"times", 1}});
  control("DELETE", "requests");

  const RunOutcome refreshed = run(cloud_target());
  ASSERT_EQ(failure_code(refreshed.reply), "") << refreshed.reply.value;
  std::size_t refreshes = 0;
  // The log was emptied after the sign-in, so its code exchange is not in it; the grant type then
  // singles out the refreshes, each adding 1.
  for (const auto& entry : control("GET", std::string("requests?path=") + kTokenPath))
    refreshes += Json::parse(entry.value("body", "{}"))["grantType"] == "refresh_token";
  EXPECT_EQ(refreshes, 1u);

  const auto state = stored();
  ASSERT_TRUE(state && state->supabase_access && state->supabase_access->refresh_token);
  // The refresh token changes with each use here, so the run has to save the new one.
  EXPECT_NE(state->supabase_access->refresh_token->view(), first_refresh);
  const Json last = control("GET", std::string("requests?host=") + kManagementHost).back();
  EXPECT_EQ(last["headers"]["authorization"],
            digest_of("Bearer " + std::string(state->supabase_access->access_token.view())))
      << "the saved state holds the token the run used last";
}

TEST_F(ProvisionRunStandIn, AHostKilledAtProjectCreationResumesInANewProcessWithOneProject) {
  store_signed_in();
  // The platform makes the project and then holds back its answer, so the child is still waiting
  // when it is killed.
  fault({{"host", kManagementHost},
         {"method", "POST"},
         {"path", "/v1/projects"},
         {"holdAfter", true},
         {"times", 1}});
  // A fork copies only the calling thread, so the child builds a harness of its own instead of
  // using app_. It leaves through _exit, which skips destructors and exit handlers and so keeps
  // the temporary folder for the parent.
  const pid_t host = ::fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    auto app = make_app();
    run(*app, cloud_target());
    ::_exit(0);
  }
  // The project's appearance is the signal to kill the child; the limit keeps a child that got
  // nowhere from blocking the test for ever.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (projects().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ::kill(host, SIGKILL);
  int status = 0;
  ::waitpid(host, &status, 0);
  // Shows that the signal ended the child. Had its run returned, it would have exited with 0 and
  // the test would prove nothing about an interrupted creation.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the host was still waiting for the creation's answer";
  const auto pending = stored();
  ASSERT_TRUE(pending && pending->create_requested_at);
  EXPECT_FALSE(pending->project_ref);

  const RunOutcome resumed = run(cloud_target());
  ASSERT_EQ(failure_code(resumed.reply), "") << resumed.reply.value;
  EXPECT_EQ(projects().size(), 1u);
  EXPECT_EQ(count_requests("POST", "/v1/projects") - count_requests("POST", "/v1/projects/"), 1u);
}

TEST_F(ProvisionRunStandIn, AServerUpdateRunsItsThreeStepsOnTheConnectedCloudProject) {
  store_signed_in();
  const RunOutcome setup = run(cloud_target());
  ASSERT_EQ(failure_code(setup.reply), "") << setup.reply.value;
  // An update works on the saved connection, and the reply of a setup run has just the fields that
  // the save command takes.
  ASSERT_EQ(failure_code(app_->call_and_wait("connection_save", setup.reply.value)), "");

  EXPECT_EQ(failure_code(update().reply), "SUPABASE_ACCESS_NEEDED") << "the credential is taken from memory";
  use_credential_in_memory();
  control("DELETE", "requests");
  const RunOutcome updated = update();
  ASSERT_EQ(failure_code(updated.reply), "") << updated.reply.value;
  EXPECT_EQ(updated.reply.value, Json({{"serverVersion", manifest_["serverVersion"]}}));
  std::vector<Json> expected;
  // No items here, because the setup has already applied every migration; the functions, in
  // contrast, are all deployed again.
  add_run(expected, "migrations", 0, 3);
  add_run(expected, "deploy_functions", 1, 3, "Function", functions_);
  add_run(expected, "server_config", 2, 3);
  EXPECT_EQ(updated.events, expected);
  EXPECT_EQ(count_requests("POST", "/database/query", "begin;"), 0u) << "every migration was there";
  EXPECT_EQ(count_requests("POST", "/database/query", "select private.set_server_version("), 1u);

  // A cancel during the deployment ends the update before the version is recorded.
  const std::string ref = projects()[0].value("ref", "");
  // Delays the first deployment request, which gives the cancel 3 s to arrive during that step.
  fault({{"host", kManagementHost},
         {"path", "/v1/projects/" + ref + "/functions/deploy"},
         {"delayMs", 3000},
         {"times", 1}});
  const std::size_t call =
      app_->start("provision_update_server", {{"onProgress", test::channel_arg(kChannel + 2)}});
  ASSERT_TRUE(app_->run_main_until([&] {
    const auto events = app_->channel_messages(kChannel + 2);
    return !events.empty() && events.back()["step"] == "deploy_functions";
  }));
  ASSERT_TRUE(app_->call("provision_oauth_cancel"));
  EXPECT_EQ(failure_code(app_->wait_for(call)), "CANCELLED");
  // As in a setup run, the step under way finishes and the next one is reported as failed, so the
  // version is not recorded.
  EXPECT_EQ(app_->channel_messages(kChannel + 2).back(), event("server_config", "failed", 2, 3));
}

// The stack is connected by address only and no setup has run on it, so the update finds every
// migration still to be applied.
TEST_F(ProvisionRunStandIn, ASelfHostedUpdateNeedsTheServiceKey) {
  control("POST", "self-hosted", kClosedStack);
  const Json target = self_hosted_target();
  ASSERT_EQ(failure_code(app_->call_and_wait("connection_save", {{"backendUrl", target["serverUrl"]},
                                                                 {"publishableKey", "sb_publishable_x"}})),
            "");
  const RunOutcome keyless = update();
  EXPECT_EQ(failure_code(keyless.reply), "SUPABASE_ACCESS_NEEDED");
  // No messages at all: the missing key is noticed before the first step starts.
  EXPECT_TRUE(keyless.events.empty());
  EXPECT_EQ(failure_code(update({{"serviceKey", "short"}}).reply), "INVALID_CODE");

  const RunOutcome updated = update({{"serviceKey", target["serviceKey"]}});
  ASSERT_EQ(failure_code(updated.reply), "") << updated.reply.value;
  std::vector<Json> expected;
  // For a self-hosted server the three steps begin with "connect", and there is no step that
  // deploys functions.
  add_run(expected, "connect", 0, 3);
  add_run(expected, "migrations", 1, 3, "Migration", migrations_);
  add_run(expected, "server_config", 2, 3);
  EXPECT_EQ(updated.events, expected);
}

}  // namespace
}  // namespace cva

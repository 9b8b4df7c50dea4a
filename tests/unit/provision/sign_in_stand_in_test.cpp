#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <map>
#include <regex>
#include <thread>

#include "protect/hidden.h"
#include "provision/provision_http.h"
#include "provision/setup_state_file.h"
#include "support/command_harness.h"
#include "support/provision_stand_in.h"

namespace cva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::failure_code;

constexpr char kBrokerHost[] = "auth-broker.halvreth.example";
constexpr char kTokenPath[] = "/corvane-ai/supabase/auth/oauth/token/supabase-v1";
constexpr char kRevokePath[] = "/corvane-ai/supabase/auth/oauth/revoke/supabase-v1";

// Turns + into a space and a % with its two hex digits into one byte, so %2F becomes a slash. A %
// with fewer than two characters after it is copied as it stands.
std::string form_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits at & before decoding, so an encoded & or = inside a value does not cut it. If a name
// appears twice, the later value stays.
std::map<std::string, std::string> query_of(const std::string& url) {
  std::map<std::string, std::string> members;
  std::string_view query = std::string_view(url).substr(url.find('?') + 1);
  while (!query.empty()) {
    const std::string_view piece = query.substr(0, query.find('&'));
    const std::size_t eq = piece.find('=');
    members[form_decoded(piece.substr(0, eq))] = form_decoded(piece.substr(eq + 1));
    // Drops the piece and the & behind it: a=1&b=2 loses four characters and leaves b=2. The last
    // piece has no &, and the minimum keeps the cut within the text.
    query.remove_prefix(std::min(query.size(), piece.size() + 1));
  }
  return members;
}

std::string digest_of(std::string_view secret) {
  std::uint8_t digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), digest);
  return "sha256:" + hex_lower(digest);
}

// Stands in for the user's browser: it follows the authorisation address, the broker's redirect and the way
// back to the listener one step at a time, after any requests of its own to the listener. When it cannot get
// through it cancels, so a failing test never waits out the sign-in.
struct TestBrowser {
  std::vector<std::string> opened;
  std::vector<std::string> visited;
  // Runs on the browser's thread before the first page is fetched, while the listener is already
  // waiting.
  std::function<void(std::uint16_t port, const std::string& state)> before_return;
  // When false, the address is recorded and nothing more happens, as with a user who never
  // finishes in the browser.
  bool follows = true;
  // Written by the thread, as visited is, so read both only after finish() has joined it.
  test::StandIn::Step last;
  std::thread thread;

  // Runs the round trip on its own thread, so that the command that opened the address can go on
  // to wait for the callback. The address is copied into the thread, but stand_in and cancel are
  // held by reference and must outlive it, which is why the thread is joined before the harness
  // goes away.
  void open(test::StandIn& stand_in, std::atomic<bool>& cancel, const std::string& address) {
    opened.push_back(address);
    if (!follows) return;
    thread = std::thread([this, &stand_in, &cancel, address] {
      const std::string state = query_of(address)["state"];
      // The state begins with the listener's port and a dot, as in 50123.abc, which gives 50123.
      const auto port = static_cast<std::uint16_t>(std::stoi(state.substr(0, state.find('.'))));
      if (before_return) before_return(port, state);
      std::string url = address;
      // Three pages at most: the authorisation address, the broker's redirect and the listener.
      // Only a 302 leads on to the next one; any other status ends the walk.
      for (int step = 0; step < 3 && !url.empty(); ++step) {
        visited.push_back(url);
        last = stand_in.browse(url);
        url = last.status == 302 ? last.location : "";
      }
      // This raises the same flag the cancel command uses, so the waiting sign-in ends instead of
      // running to its time limit.
      if (last.status != 200) cancel = true;
    });
  }
  // Can be called more than once, and also when no thread was started. It must run before the
  // object is destroyed or assigned over, since std::thread ends the program if it is still
  // joinable then.
  void finish() {
    if (thread.joinable()) thread.join();
  }
};

class StandInCommands : public test::StandInSuite {
 protected:
  void SetUp() override {
    StandInSuite::SetUp();
    // A fatal failure in the base class returns only from that function, so it has to be asked for
    // here.
    if (HasFatalFailure()) return;
    // The expiry checks in the round-trip test count on these 3600 seconds.
    control("PUT", "management/settings", {{"accessTokenSeconds", 3600}});
    // The spaces around the first name and the missing slug of the second are there to test how
    // the listing tidies up what it receives.
    control("POST", "management/accounts",
                       {{"organizations", {{{"name", "  Acme Ltd "}, {"slug", "acme"}}, {{"name", "Second"}}}}});
    // Puts the data folder inside the temporary one, where user_folder() looks for it.
    app_ = std::make_unique<test::CommandHarness>(
        command_table(), test::fake_environment({{"XDG_DATA_HOME", (dir_ / "data").string()}}));
    app_->ctx.key_source = make_key_file_source;
    app_->ctx.provision_http_options = std::make_shared<HttpReach>(
        HttpReach{stand_in_->reach().ca_file, stand_in_->reach().connect_to});
    // Takes the place of the system's browser launcher; true tells the command that the address
    // was opened.
    app_->ctx.open_uri = [this](const std::string& uri) {
      browser_.open(*stand_in_, app_->state.provision.cancel, uri);
      return true;
    };
  }
  // The order matters: the flag ends a sign-in still waiting, the join ends the thread that refers
  // to that flag, and only then is the harness that owns it destroyed.
  void TearDown() override {
    app_->state.provision.cancel = true;
    browser_.finish();
    app_.reset();
  }

  fs::path user_folder() const { return dir_ / "data" / kProductFolderName; }
  fs::path state_file() const { return user_folder() / std::string(provision_state_file_name().view()); }
  // Reads the file through a key source of its own, so it shows what is really on disk and not
  // what the commands hold in memory. A failed read and an absent record both come back empty.
  std::optional<SetupState> stored() const {
    KeySource keys = make_key_file_source({user_folder(), std::nullopt});
    auto loaded = load_setup_state(state_file(), keys);
    return loaded ? std::move(*loaded) : std::nullopt;
  }
  void store(const SetupState& state) const {
    KeySource keys = make_key_file_source({user_folder(), std::nullopt});
    ASSERT_TRUE(save_setup_state(state_file(), state, keys));
  }
  // The lock lasts only for this call; the shared pointer returned keeps the credential alive
  // afterwards, even if a command replaces it meanwhile.
  std::shared_ptr<const SupabaseAccess> in_memory() {
    auto held = lock_state(app_->state.provision.access);
    return held ? **held : nullptr;
  }
  // Joins the browser's thread after the reply, so that visited and last are complete when the
  // test reads them and browser_ may be replaced.
  CommandReply sign_in() {
    const CommandReply reply = app_->call_and_wait("provision_oauth_begin");
    browser_.finish();
    return reply;
  }
  nlohmann::json broker_requests(const char* path) {
    return control("GET", std::string("requests?host=") + kBrokerHost + "&path=" + path);
  }

  test::TempDir dir_;
  TestBrowser browser_;
  std::unique_ptr<test::CommandHarness> app_;
};


TEST_F(StandInCommands, TheBrowserRoundTripStoresTheCredentialAndAnswersItsOrganisations) {
  // With a record on disk the credential is saved there and not kept in memory, as the check of
  // in_memory() below shows.
  store(SetupState{});
  // Taken before the sign-in, it gives the lower bound for the expiry; the time after it gives the
  // upper one.
  const std::uint64_t before = unix_time_now();
  const CommandReply reply = sign_in();
  ASSERT_EQ(failure_code(reply), "") << reply.value;
  const Json organizations = reply.value["organizations"];
  ASSERT_EQ(organizations.size(), 2u) << reply.value;
  EXPECT_EQ(organizations[0], Json::parse(R"({"slug":"acme","name":"Acme Ltd"})"));
  EXPECT_EQ(organizations[1]["name"], "Second");  // listed by its id, the platform's only identifier
  EXPECT_FALSE(organizations[1]["slug"].get<std::string>().empty());

  ASSERT_EQ(browser_.opened.size(), 1u);
  const std::string& address = browser_.opened[0];
  std::smatch parts;
  // The regular expression fixes the order of the parameters as well. The state is a port of five
  // digits, a dot and 43 characters, and the code challenge is 43 characters too, the length of 32
  // bytes in base64url.
  ASSERT_TRUE(std::regex_match(
      address, parts,
      std::regex("https://api\\.supabase\\.com/v1/oauth/authorize\\?client_id=5d0c1e2f-7a3b-4c8d-9e6f-a1b2c3d4e5f6"
                 "&redirect_uri=https%3A%2F%2Fauth-broker\\.halvreth\\.example%2Fcorvane-ai%2Fsupabase%2Fauth%2F"
                 "oauth%2Fredirect%2Fsupabase-v1&response_type=code&state=([0-9]{5})\\.[A-Za-z0-9_-]{43}"
                 "&code_challenge=[A-Za-z0-9_-]{43}&code_challenge_method=S256")))
      << address;
  // 49152 is the start of the dynamic port range.
  EXPECT_GE(std::stoi(parts[1]), 49152);
  EXPECT_EQ(browser_.last.status, 200);
  EXPECT_EQ(browser_.last.body, "You can close this window and return to Corvane AI.");

  const auto state = stored();
  ASSERT_TRUE(state && state->supabase_access);
  const SupabaseAccess& access = *state->supabase_access;
  EXPECT_EQ(access.kind, SupabaseAccess::Kind::oauth);
  EXPECT_TRUE(access.access_token.view().starts_with("sbp_"));
  ASSERT_TRUE(access.refresh_token && access.expires_at);
  EXPECT_GE(*access.expires_at, before + 3600);
  EXPECT_LE(*access.expires_at, unix_time_now() + 3600);
  EXPECT_EQ(state->provider, ServerProvider::supabase_cloud);
  EXPECT_EQ(state->completed_steps, std::vector{ProvisionStep::supabase_access});
  EXPECT_EQ(in_memory(), nullptr);

  // One exchange in all: the code is presented only once.
  const nlohmann::json exchanges = broker_requests(kTokenPath);
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0]["path"], kTokenPath);
  const auto body = nlohmann::json::parse(exchanges[0]["body"].get<std::string>());
  EXPECT_EQ(body["grantType"], "authorization_code");
  // OAuth requires the exchange to repeat the redirect address given in the authorisation request.
  EXPECT_EQ(body["redirectUri"], query_of(address)["redirect_uri"]);
  ASSERT_EQ(browser_.visited.size(), 3u);
  EXPECT_TRUE(browser_.visited[2].starts_with("http://127.0.0.1:"));
  // The last page visited is the listener's, and its query carries the code that the command then
  // sent on.
  EXPECT_EQ(body["code"], digest_of(query_of(browser_.visited[2])["code"]));
  // Status 0 means that no answer came at all.
  EXPECT_EQ(stand_in_->browse(browser_.visited[2]).status, 0) << "the listener is closed";
}

TEST_F(StandInCommands, RequestsToTheListenerWithAWrongStateOrWithoutACodeGet400AndTheSignInGoesOn) {
  std::vector<test::StandIn::Step> refused;
  browser_.before_return = [&](std::uint16_t port, const std::string& state) {
    const std::string listener = "http://127.0.0.1:" + std::to_string(port) + "/oauth/callback";
    // The right port but a wrong remainder, so checking only the part before the dot would let
    // this one through.
    refused.push_back(stand_in_->browse(listener + "?code=forged&state=" + std::to_string(port) + ".wrong"));
    // The right state but no code; it must not use up the sign-in, which the real return still has
    // to complete.
    refused.push_back(stand_in_->browse(listener + "?state=" + state));
    refused.push_back(stand_in_->browse(listener + "?code=forged"));
  };
  const CommandReply reply = sign_in();
  ASSERT_EQ(failure_code(reply), "") << reply.value;
  ASSERT_EQ(refused.size(), 3u);
  for (const auto& answer : refused) {
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "Bad request.");
  }
  // No record was stored in this test, so the credential is held in memory instead.
  EXPECT_NE(in_memory(), nullptr);
}

TEST_F(StandInCommands, ACancelDuringTheWaitEndsTheSignInAndOneGivenBeforeItIsForgotten) {
  browser_.follows = false;
  // Nothing is running yet. If starting a sign-in did not clear the flag, the one below would end
  // at once.
  ASSERT_EQ(failure_code(app_->call_and_wait("provision_oauth_cancel")), "");
  const std::size_t call = app_->start("provision_oauth_begin");
  // Still no answer after half a second, so the earlier cancel had no effect.
  EXPECT_FALSE(app_->run_main_until([&] { return app_->answers[call].has_value(); }, 500ms));

  const auto cancelled_at = std::chrono::steady_clock::now();
  // Called without waiting for its answer, so the measured time covers the sign-in's own reply.
  app_->call("provision_oauth_cancel");
  const CommandReply reply = app_->wait_for(call);
  const auto took = std::chrono::steady_clock::now() - cancelled_at;
  EXPECT_EQ(failure_code(reply), "CANCELLED");
  // The listener reads the flag every 200 ms; the rest is the reply's way back through the main queue.
  EXPECT_LT(took, 300ms);
  EXPECT_EQ(browser_.opened.size(), 1u);
  // A cancelled sign-in has no code, so the broker is not asked for a token.
  EXPECT_EQ(broker_requests(kTokenPath).size(), 0u);
  EXPECT_EQ(in_memory(), nullptr);
}

TEST_F(StandInCommands, ABrowserThatCannotBeOpenedEndsTheSignInAtOnce) {
  // False means that no browser was opened, and then no callback can be expected.
  app_->ctx.open_uri = [](const std::string&) { return false; };
  const CommandReply reply = app_->call_and_wait("provision_oauth_begin");
  EXPECT_EQ(failure_code(reply), "INTERNAL");
  EXPECT_EQ(broker_requests(kTokenPath).size(), 0u);
}

TEST_F(StandInCommands, AProviderRefusalIsCancelledAndStoresNothing) {
  control("PUT", "management/settings", {{"denyNextAuthorization", true}});
  EXPECT_EQ(failure_code(sign_in()), "CANCELLED");
  // The browser did reach a final page, so it did not raise the cancel flag itself; CANCELLED
  // comes from the provider's refusal.
  EXPECT_EQ(browser_.last.status, 200);
  EXPECT_EQ(broker_requests(kTokenPath).size(), 0u);
  EXPECT_EQ(in_memory(), nullptr);
}

TEST_F(StandInCommands, BrokerAndListingFailuresAreMappedAndStoreNothing) {
  const nlohmann::json text_body = {{"content-type", "text/plain"}};
  struct Case {
    nlohmann::json fault;
    std::string code;
  };
  // A 503 is told apart by its body: an HTML page counts as a busy broker, a JSON message as one
  // that cannot be reached. The last case lets the token exchange succeed and fails the listing of
  // organisations after it, so even a credential already obtained is not stored.
  const Case cases[] = {
      {{{"status", 429}, {"headers", text_body}, {"body", "Too Many Requests"}}, "BROKER_BUSY"},
      {{{"status", 503}, {"headers", {{"content-type", "text/html"}}}, {"body", "<h1>busy</h1>"}}, "BROKER_BUSY"},
      {{{"status", 503}, {"body", {{"message", "maintenance"}}}}, "BROKER_UNREACHABLE"},
      {{{"status", 502}, {"headers", text_body}, {"body", "Bad Gateway"}}, "BROKER_UNREACHABLE"},
      {{{"drop", true}}, "BROKER_UNREACHABLE"},
      {{{"status", 400}, {"body", {{"ok", false}, {"error", {{"code", "OAUTH_REFUSED"}}}}}}, "OAUTH_REFUSED"},
      {{{"status", 404}, {"body", {{"error", {{"code", "NOT_FOUND"}}}}}}, "INTERNAL"},
      {{{"status", 200}, {"body", {{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresIn", 60}}}}, "INTERNAL"},
      {{{"status", 201}, {"body", nlohmann::json::array()}, {"host", "api.supabase.com"},
        {"path", "/v1/organizations"}, {"method", "GET"}},
       "SUPABASE_REFUSED"},
  };
  store(SetupState{});
  for (const auto& c : cases) {
    // Removes a fault that the previous case may have left unused, which would otherwise answer
    // for this one.
    control("DELETE", "faults");
    nlohmann::json fault = {{"host", kBrokerHost}, {"path", kTokenPath}, {"method", "POST"}, {"times", 1}};
    // Keys of the case win over the defaults, which is how the last case moves its fault to
    // another host, path and method.
    fault.update(c.fault);
    control("POST", "faults", fault);
    // Starts with empty records. Assigning over the old browser is allowed because sign_in() has
    // joined its thread.
    browser_ = TestBrowser{};
    EXPECT_EQ(failure_code(sign_in()), c.code) << c.fault;
    // The browser is done before the exchange fails, so the failure shows in the reply and not in
    // the window.
    EXPECT_EQ(browser_.last.status, 200) << c.fault;
    EXPECT_EQ(in_memory(), nullptr);
    const auto state = stored();
    // The record is still there, only without a credential.
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->supabase_access) << c.fault;
  }
}

TEST_F(StandInCommands, APersonalAccessTokenIsCheckedByListingAndOneOfAnotherFormSendsNothing) {
  // Creating the account also returns a token that belongs to it.
  const std::string token =
      control("POST", "management/accounts", {{"organizations", {{{"name", "Solo"}, {"slug", "solo"}}}}})
          ["accessToken"];
  // Empties the log, so that the check after the loop sees only requests caused by the wrong
  // tokens.
  control("DELETE", "requests");
  // In turn: 19 characters after the prefix, 201 characters, a hyphen, another prefix, and a valid
  // token with one character added.
  for (const std::string& wrong : {"sbp_" + std::string(19, 'a'), "sbp_" + std::string(201, 'a'),
                                   "sbp_-" + std::string(30, 'a'), "sbx_" + std::string(30, 'a'), token + "!"}) {
    EXPECT_EQ(failure_code(app_->call_and_wait("provision_use_access_token", {{"token", wrong}})), "INVALID_CODE");
  }
  EXPECT_EQ(control("GET", "requests"), nlohmann::json::array()) << "nothing may be sent for a token of another form";

  const CommandReply reply = app_->call_and_wait("provision_use_access_token", {{"token", token}});
  ASSERT_EQ(failure_code(reply), "") << reply.value;
  EXPECT_EQ(reply.value, Json::parse(R"({"organizations":[{"slug":"solo","name":"Solo"}]})"));
  auto access = in_memory();
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->kind, SupabaseAccess::Kind::personal_token);
  EXPECT_EQ(access->access_token.view(), token);
  EXPECT_FALSE(access->refresh_token || access->expires_at);
  // Without an earlier record the token stays in memory, and no file is created for it.
  EXPECT_FALSE(fs::exists(state_file()));

  // This token has the right form but belongs to no account, so it is sent and refused. The one
  // accepted before stays in use.
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_use_access_token", {{"token", "sbp_" + std::string(40, '0')}})),
            "SUPABASE_REFUSED");
  EXPECT_EQ(in_memory()->access_token.view(), token);
}

TEST_F(StandInCommands, ProjectsAreListedWithATokenRefreshedEachTimeItNearsItsEnd) {
  // With only 60 seconds to live a token is already near its end when it arrives, so each listing
  // refreshes it first.
  control("PUT", "management/settings", {{"accessTokenSeconds", 60}});
  ASSERT_EQ(failure_code(sign_in()), "");
  // The sign-in left the credential in memory only. This step writes a record that includes it, so
  // from here on there are two copies to keep alike.
  ASSERT_EQ(failure_code(app_->call_and_wait("provision_mark_step", {{"wizardStep", 2}, {"adminUsername", nullptr}})),
            "");
  const std::string first_refresh(stored()->supabase_access->refresh_token->view());

  // Answers one listing with three projects: one that is kept, one with the status REMOVED, and
  // one with a capital letter in its reference and no status. The last two are left out of the
  // reply.
  control("POST", "faults",
                     {{"host", "api.supabase.com"}, {"path", "/v1/projects"}, {"method", "GET"}, {"times", 1},
                      {"status", 201},
                      {"body", Json::parse(R"([{"ref":"abc","name":"Main","status":"ACTIVE_HEALTHY"},
                                               {"ref":"old","name":"Old","status":"REMOVED"},
                                               {"ref":"Bad","name":"Bad"}])")}});
  const CommandReply listed = app_->call_and_wait("provision_list_projects");
  EXPECT_EQ(listed.value, Json::parse(R"([{"ref":"abc","name":"Main","status":"ACTIVE_HEALTHY"}])"));
  const std::string second_refresh(stored()->supabase_access->refresh_token->view());
  EXPECT_NE(second_refresh, first_refresh);
  ASSERT_NE(in_memory(), nullptr);
  EXPECT_EQ(in_memory()->refresh_token->view(), second_refresh) << "the copy in memory holds a spent token";

  // The stand-in ends a grant whose spent refresh token comes back, so this passes only with the rotated one.
  const CommandReply again = app_->call_and_wait("provision_list_projects");
  EXPECT_EQ(again.value, Json::array()) << again.value;
  std::vector<std::string> presented;
  for (const auto& request : broker_requests(kTokenPath)) {
    const auto body = nlohmann::json::parse(request["body"].get<std::string>());
    // The exchange of the sign-in went to the same path with another grant type and is passed
    // over.
    if (body["grantType"] == "refresh_token") presented.push_back(body["refreshToken"]);
  }
  EXPECT_EQ(presented, (std::vector{digest_of(first_refresh), digest_of(second_refresh)}));

  // The platform refuses the access token itself, and the user has to sign in again.
  control("POST", "faults",
                     {{"host", "api.supabase.com"}, {"path", "/v1/projects"}, {"method", "GET"}, {"times", 1},
                      {"status", 401}, {"body", {{"message", "Unauthorized"}}}});
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_list_projects")), "SUPABASE_ACCESS_NEEDED");
  control("POST", "faults",
                     {{"host", kBrokerHost}, {"path", kTokenPath}, {"method", "POST"}, {"times", 1},
                      {"status", 400}, {"body", {{"error", {{"code", "OAUTH_REFUSED"}}}}}});
  // During a sign-in OAUTH_REFUSED reaches the caller under its own name; during a refresh it
  // means that the stored grant is no longer usable.
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_list_projects")), "SUPABASE_ACCESS_NEEDED");
}

// Sealing a new file needs the key for new files; opening an existing one does not.
class KeyStoreThatOnlyReads : public KeyStore {
 public:
  explicit KeyStoreThatOnlyReads(fs::path file) : inner_(make_key_file_store(std::move(file), 0600)) {}
  KeyLookup load() override { return inner_->load(); }
  // Stands for a folder in which nothing can be written: the record can still be loaded, but each
  // attempt to save it fails.
  KeyLookup load_or_create() override { return Unexpected(KeyFailure::io); }

 private:
  std::unique_ptr<KeyStore> inner_;
};

TEST_F(StandInCommands, ForgettingRevokesTheGrantEvenWhenTheStateCannotBeSaved) {
  control("DELETE", "requests");
  EXPECT_EQ(app_->call_and_wait("provision_forget_supabase_access").value, nullptr);
  // The log was emptied above, so a single request of any kind would show here.
  EXPECT_EQ(control("GET", "requests"), nlohmann::json::array()) << "nothing to forget, nothing sent";

  // A service key and a finished connect step, both of which go together with the access, and an
  // organisation step that must survive.
  SetupState begun;
  begun.service_key = SecretString("service-key");
  begun.completed_steps = {ProvisionStep::organization, ProvisionStep::connect};
  store(begun);
  ASSERT_EQ(failure_code(sign_in()), "");
  // Copied before the command runs, because the record no longer holds the token afterwards.
  const std::string refresh(stored()->supabase_access->refresh_token->view());
  const CommandReply forgotten = app_->call_and_wait("provision_forget_supabase_access");
  EXPECT_EQ(failure_code(forgotten), "");
  const auto state = stored();
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->supabase_access || state->service_key);
  // Both supabase_access, added by the sign-in, and connect are gone.
  EXPECT_EQ(state->completed_steps, std::vector{ProvisionStep::organization});
  const auto revokes = broker_requests(kRevokePath);
  ASSERT_EQ(revokes.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(revokes[0]["body"].get<std::string>())["refreshToken"], digest_of(refresh));
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_list_projects")), "SUPABASE_ACCESS_NEEDED");

  browser_ = TestBrowser{};
  ASSERT_EQ(failure_code(sign_in()), "");
  // The commands get their key source from this function, so replacing it affects the next one. It
  // reads the key file that already exists, and so the record can still be opened.
  app_->ctx.key_source = [](const AppDirs& dirs) {
    return KeySource(std::make_unique<KeyStoreThatOnlyReads>(dirs.user / kProtectionKeyFileName), nullptr, nullptr);
  };
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_forget_supabase_access")), "IO");
  ASSERT_TRUE(stored()->supabase_access) << "the failed save left the record as it was";
  // One from each of the two forget calls that held a grant: the revocation is sent although the
  // save failed.
  EXPECT_EQ(broker_requests(kRevokePath).size(), 2u);
  // The access token still in the record belongs to the revoked grant.
  app_->ctx.key_source = make_key_file_source;
  EXPECT_EQ(failure_code(app_->call_and_wait("provision_list_projects")), "SUPABASE_ACCESS_NEEDED");
}

}  // namespace
}  // namespace cva

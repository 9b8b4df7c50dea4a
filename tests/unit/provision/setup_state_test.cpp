/*
 * Tests the setup record from its JSON text to the sealed file on disk. The text tests write a
 * state, read it back and check which inputs the parser refuses, and that the view leaves secrets
 * out. The secret tests cover when a setup secret is kept and when it is made anew. The file tests
 * save and load through a key source in a temporary folder, where a record that cannot be used
 * counts as no record and only a failed read is an error.
 */
#include <gtest/gtest.h>

#include "protect/hidden.h"
#include "protect/protected_file.h"
#include "provision/setup_state_file.h"
#include "support/test_support.h"

namespace cva {
namespace {

namespace fs = std::filesystem;

// Fills in every field of the record. Each secret value begins with SECRET, so one search for that
// word shows whether any of them has leaked into a view or a file. A new secret field needs the
// same prefix to be covered.
SetupState full_state() {
  SetupState state;
  state.wizard_step = 4;
  state.provider = ServerProvider::supabase_cloud;
  state.supabase_access = SupabaseAccess{SupabaseAccess::Kind::oauth, SecretString("SECRET-access"),
                                         SecretString("SECRET-refresh"), 1700000000};
  state.organization_slug = "acme";
  // The quotes in the name make the writer escape them, and the reader undo it.
  state.project_name = "Acme \"AI\"";
  state.create_requested_at = 1699999000;
  state.project_ref = "abcdefghijklmnopqrst";
  state.region = "ap-south-1";
  state.db_password = SecretString("SECRET-db");
  state.server_url = "https://self.example";
  state.service_key = SecretString("SECRET-service");
  state.backend_url = "https://abcdefghijklmnopqrst.supabase.co";
  state.publishable_key = "sb_publishable_x";
  state.setup_secret = SecretString("SECRET-setup");
  state.completed_steps = {ProvisionStep::supabase_access, ProvisionStep::organization};
  state.admin_username = "admin";
  return state;
}

// On a failed write this records a test failure and returns an empty text, so the caller's
// comparison fails as well instead of reading a missing value.
std::string text_of(const SetupState& state) {
  auto text = serialise_setup_state(state);
  EXPECT_TRUE(text);
  return text ? std::string(text->view()) : std::string();
}

std::optional<SetupState> parse(std::string_view text) {
  return parse_setup_state(as_bytes(text));
}

TEST(SetupStateText, EverySeventeenKeysAreWrittenInTheRecordsOrderAndReadBack) {
  const std::string text = text_of(full_state());
  EXPECT_EQ(text,
            R"({"v":1,"wizardStep":4,"provider":"supabase_cloud","supabaseAccess":{"kind":"oauth",)"
            R"("accessToken":"SECRET-access","refreshToken":"SECRET-refresh","expiresAt":1700000000},)"
            R"("organizationSlug":"acme","projectName":"Acme \"AI\"","createRequestedAt":1699999000,)"
            R"("projectRef":"abcdefghijklmnopqrst","region":"ap-south-1","dbPassword":"SECRET-db",)"
            R"("serverUrl":"https://self.example","serviceKey":"SECRET-service",)"
            R"("backendUrl":"https://abcdefghijklmnopqrst.supabase.co","publishableKey":"sb_publishable_x",)"
            R"("setupSecret":"SECRET-setup","completedSteps":["supabase_access","organization"],)"
            R"("adminUsername":"admin"})");
  auto read = parse(text);
  ASSERT_TRUE(read);
  // Comparing the texts compares every written field, so the state needs no equality operator
  // here.
  EXPECT_EQ(text_of(*read), text);

  // Empty fields are written as null and not left out, and a new state starts at wizard step 2.
  EXPECT_EQ(
      text_of(SetupState{}),
      R"({"v":1,"wizardStep":2,"provider":null,"supabaseAccess":null,"organizationSlug":null,)"
      R"("projectName":null,"createRequestedAt":null,"projectRef":null,"region":null,"dbPassword":null,)"
      R"("serverUrl":null,"serviceKey":null,"backendUrl":null,"publishableKey":null,"setupSecret":null,)"
      R"("completedSteps":[],"adminUsername":null})");
}

TEST(SetupStateText, OnlyAValidRecordIsRead) {
  struct Case {
    std::string_view name;
    std::string_view text;
    bool valid;
  };
  // The rules behind the cases: the version is exactly 1 and the step lies between 1 and 5.
  // Numbers must be written as integers, so 1.0 and 1e0 are refused although their value would
  // fit. Unknown keys are skipped, which lets a record with additional keys be read, but no key
  // may appear twice, known or not, also inside the credential. Unknown names for a step, a
  // provider or a credential kind make the whole record invalid.
  constexpr Case kCases[] = {
      {"the least record", R"({"v":1,"wizardStep":3})", true},
      {"white space around", " \n{ \"v\" : 1 , \"wizardStep\" : 5 }\t\r\n", true},
      {"unknown keys of any kind",
       R"({"v":1,"later":{"a":[1,-2.5e3,true,null,"s",{}]},"wizardStep":1,"x":[]})", true},
      {"a step listed twice", R"({"v":1,"wizardStep":2,"completedSteps":["connect","connect"]})", true},
      {"personal token",
       R"({"v":1,"wizardStep":2,"supabaseAccess":{"kind":"personal_token","accessToken":"t"}})", true},
      {"version 2", R"({"v":2,"wizardStep":3})", false},
      {"version 0", R"({"v":0,"wizardStep":3})", false},
      {"step 0", R"({"v":1,"wizardStep":0})", false},
      {"step 6", R"({"v":1,"wizardStep":6})", false},
      {"step 256", R"({"v":1,"wizardStep":256})", false},
      {"no version", R"({"wizardStep":3})", false},
      {"no step", R"({"v":1})", false},
      {"null step", R"({"v":1,"wizardStep":null})", false},
      {"1.0 for the version", R"({"v":1.0,"wizardStep":3})", false},
      {"1e0 for the step", R"({"v":1,"wizardStep":1e0})", false},
      {"a fractional time", R"({"v":1,"wizardStep":3,"createRequestedAt":5.0})", false},
      {"a negative time", R"({"v":1,"wizardStep":3,"createRequestedAt":-5})", false},
      {"a known key twice", R"({"v":1,"wizardStep":2,"wizardStep":2})", false},
      {"an unknown key twice", R"({"v":1,"wizardStep":2,"x":1,"x":1})", false},
      {"a credential key twice",
       R"({"v":1,"wizardStep":2,"supabaseAccess":{"kind":"oauth","accessToken":"a","accessToken":"b"}})",
       false},
      {"an unknown step", R"({"v":1,"wizardStep":2,"completedSteps":["api_keys","launch"]})", false},
      {"a null step", R"({"v":1,"wizardStep":2,"completedSteps":[null]})", false},
      {"an unknown provider", R"({"v":1,"wizardStep":2,"provider":"other_cloud"})", false},
      {"an unknown credential kind",
       R"({"v":1,"wizardStep":2,"supabaseAccess":{"kind":"x","accessToken":"t"}})", false},
      {"a credential without token", R"({"v":1,"wizardStep":2,"supabaseAccess":{"kind":"oauth"}})", false},
      {"a number for a text", R"({"v":1,"wizardStep":2,"projectRef":5})", false},
      {"a text for the steps", R"({"v":1,"wizardStep":2,"completedSteps":"connect"})", false},
      {"text after the object", R"({"v":1,"wizardStep":2} x)", false},
      {"a second object", R"({"v":1,"wizardStep":2}{})", false},
      {"not JSON", "v=1", false},
      {"a text that is not UTF-8", "{\"v\":1,\"wizardStep\":2,\"region\":\"\xff\"}", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(parse(c.text).has_value(), c.valid) << c.name;

  // Keys missing from the text leave their fields empty, and the unknown key leaves no trace.
  auto least = parse(R"({"v":1,"wizardStep":3,"later":1})");
  ASSERT_TRUE(least);
  EXPECT_EQ(least->wizard_step, 3);
  EXPECT_TRUE(least->completed_steps.empty());
  EXPECT_FALSE(least->provider || least->supabase_access || least->setup_secret || least->admin_username);
  // A repeated step is kept once, at the place where it first appeared.
  auto twice = parse(R"({"v":1,"wizardStep":2,"completedSteps":["connect","migrations","connect"]})");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->completed_steps, (std::vector{ProvisionStep::connect, ProvisionStep::migrations}));
}

TEST(SetupStateText, TheViewHoldsNoSecret) {
  const Json view = setup_state_view(full_state());
  // The dump covers nested values too, so a secret would be found at whatever depth it sat.
  EXPECT_EQ(view.dump().find("SECRET"), std::string::npos);
  std::vector<std::string> keys;
  for (const auto& [key, value] : view.items()) keys.push_back(key);
  // Sorted so that the comparison does not depend on the order in which the view lists its keys.
  std::sort(keys.begin(), keys.end());
  // Thirteen of the seventeen keys: supabaseAccess, dbPassword, serviceKey and setupSecret are
  // missing altogether, not set to null. A new key in the record makes this list fail if the view
  // shows it, which forces a decision on whether it may be shown.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"adminUsername", "backendUrl", "completedSteps", "createRequestedAt",
                                      "organizationSlug", "projectName", "projectRef", "provider",
                                      "publishableKey", "region", "serverUrl", "v", "wizardStep"}));
  EXPECT_EQ(view["completedSteps"], (Json{"supabase_access", "organization"}));
  EXPECT_EQ(view["wizardStep"], 4);
}

TEST(SetupStateText, AnInvalidRecordIsNeverWritten) {
  SetupState state;
  // 0 and 6 are the nearest values on either side of the valid steps 1 to 5. The writer refuses
  // what the parser would refuse, so a record that could not be read back is not saved.
  state.wizard_step = 0;
  EXPECT_EQ(serialise_setup_state(state).error(), AppError::internal());
  state.wizard_step = 6;
  EXPECT_EQ(serialise_setup_state(state).error(), AppError::internal());
  // Reset to a valid state, so that the next error comes from the version alone.
  state = SetupState{};
  state.v = 2;
  EXPECT_EQ(serialise_setup_state(state).error(), AppError::internal());
  state = SetupState{};
  // The byte 0xff cannot occur in UTF-8, so this text has no valid JSON form.
  state.region = "\xff";
  EXPECT_EQ(serialise_setup_state(state).error(), AppError::internal());
}

TEST(SetupSecret, AValidSecretIsKeptAndAnyOtherReplaced) {
  SetupState state;
  // Reading does not create a secret; only ensure_setup_secret does that.
  EXPECT_EQ(setup_secret_of(state).error(), AppError::internal());
  EnsuredSecret made = ensure_setup_secret(state);
  EXPECT_TRUE(made.created);
  // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters without padding.
  EXPECT_EQ(made.text.size(), 43u);
  EXPECT_TRUE(decode_base64url_exact(made.text.view(), 32));
  // A second call must return the same secret, since the server may already have been configured
  // with the first one.
  EnsuredSecret kept = ensure_setup_secret(state);
  EXPECT_FALSE(kept.created);
  EXPECT_EQ(kept.text.view(), made.text.view());
  EXPECT_EQ(setup_secret_of(state)->view(), made.text.view());

  // 31 bytes encode to 42 characters, valid base64url but one byte short.
  const std::string thirty_one_bytes = encode_base64url(Bytes(31, 7));
  // The right 32 bytes, but with a padding character, which the exact form does not allow.
  const std::string padded = encode_base64url(Bytes(32, 7)) + "=";
  for (const std::string& bad : {thirty_one_bytes, padded, std::string("not base64url at all!")}) {
    state.setup_secret = SecretString(bad);
    // Reading reports an unusable secret just like a missing one and leaves it in place; the call
    // below is what replaces it.
    EXPECT_EQ(setup_secret_of(state).error(), AppError::internal()) << bad;
    EnsuredSecret replaced = ensure_setup_secret(state);
    EXPECT_TRUE(replaced.created) << bad;
    EXPECT_NE(replaced.text.view(), bad);
    // The new secret is also written into the state, so saving the state afterwards keeps the one
    // that was returned.
    EXPECT_EQ(state.setup_secret->view(), replaced.text.view());
  }
}

class SetupStateFile : public ::testing::Test {
 protected:
  fs::path file() const { return dir_ / "setup.dat"; }
  test::TempDir dir_;
  // Must stay below dir_: members are initialised in the order of declaration, and this
  // initialiser reads the folder's path.
  KeySource keys{make_key_file_source({dir_.path(), std::nullopt})};
};

TEST_F(SetupStateFile, ASavedRecordLoadsAndNoSecretStandsInClear) {
  ASSERT_TRUE(save_setup_state(file(), full_state(), keys));
  // A raw search of the sealed bytes, which works because each secret in full_state carries the
  // same prefix.
  EXPECT_EQ(test::read_text(file()).find("SECRET"), std::string::npos);
  auto loaded = load_setup_state(file(), keys);
  // The outer value tells whether the read worked, the inner one whether there was a usable
  // record.
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(text_of(**loaded), text_of(full_state()));
}

TEST_F(SetupStateFile, OnlyAFailedReadIsAnError) {
  auto absent = load_setup_state(file(), keys);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);

  // The file can be read but not opened, which gives the same result as an absent file.
  test::write_text(file(), "not sealed");
  auto garbage = load_setup_state(file(), keys);
  ASSERT_TRUE(garbage);
  EXPECT_FALSE(*garbage);

  // Sealed with another entropy, as another product file would be.
  const SecretBytes other = session_store_entropy();
  // The text itself is a valid record, so only the entropy can be the reason that nothing is
  // loaded.
  ASSERT_TRUE(write_protected_file(file(), as_bytes(R"({"v":1,"wizardStep":2})"), other.span(),
                                   ProtectionScope::user, keys));
  auto foreign = load_setup_state(file(), keys);
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(*foreign);

  const SecretBytes entropy = provision_state_entropy();
  // Here the entropy is the right one and the file opens, but version 2 does not pass the parser.
  ASSERT_TRUE(write_protected_file(file(), as_bytes(R"({"v":2,"wizardStep":2})"), entropy.span(),
                                   ProtectionScope::user, keys));
  auto invalid = load_setup_state(file(), keys);
  ASSERT_TRUE(invalid);
  EXPECT_FALSE(*invalid);

  // The file has to go first, because a directory cannot be created over it. Reading a directory
  // as a file then fails, and that is the case reported as an error.
  fs::remove(file());
  fs::create_directory(file());
  EXPECT_EQ(load_setup_state(file(), keys).error(), AppError::io());
}

}  // namespace
}  // namespace cva

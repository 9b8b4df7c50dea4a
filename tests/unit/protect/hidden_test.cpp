/*
 * Pins down the hidden values: the keystream that masks them, the getters that reveal them, and
 * the shared tables that hide_shared builds at compile time. Expected texts come from a separate
 * header, so a changed table, seed or generator shows as a mismatch. The tests also cover the two
 * places where a revealed value is joined to something else, the connection record's path and the
 * redirect address, and the rule that shared values must be UTF-8.
 */
#include "protect/hidden.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../hidden/expected_values.h"
#include "support/test_support.h"

namespace cva {
namespace {

std::string text_of(const SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
std::string text_of(const SecretString& text) {
  return std::string(text.view());
}

TEST(HiddenKeystream, IsXorshift64AdvancedBeforeEachByte) {
  struct Case {
    std::uint64_t seed;
    std::array<std::uint8_t, 8> bytes;
  };
  const Case cases[] = {
      {1, {0x40, 0x0c, 0x6e, 0x55, 0x90, 0xe5, 0xeb, 0x14}},
      {0x0123456789abcdef, {0x56, 0x3c, 0xdd, 0xbf, 0xb8, 0xd9, 0x77, 0xe6}},
  };
  for (const auto& c : cases) {
    std::uint64_t state = c.seed;
    // The state is passed by reference, so each call goes on from where the last one left it, and
    // a wrong step also spoils the bytes after it.
    for (std::uint8_t expected : c.bytes) EXPECT_EQ(next_keystream_byte(state), expected) << c.seed;
  }
  // The stored seed is XORed with the mix. Storing mix ^ 7 gives back 7; storing the mix itself
  // would give 0, which is replaced by 1.
  EXPECT_EQ(shared_seed(kSharedSeedMix), 1u);  // a mixed seed of zero would stall the generator
  EXPECT_EQ(shared_seed(kSharedSeedMix ^ 7), 7u);
}

TEST(HiddenGetters, RevealTheFixedValuesWithTheirLengths) {
  struct Case {
    const char* getter;
    std::function<std::string()> reveal;
    std::string_view expected;
    std::size_t length;
  };
  const Case cases[] = {
      {"connection_record_entropy", [] { return text_of(connection_record_entropy()); },
       test::kConnectionRecordEntropy, 22},
      {"device_key_file_name", [] { return text_of(device_key_file_name()); }, test::kDeviceKeyName, 10},
      {"device_key_entropy", [] { return text_of(device_key_entropy()); }, test::kDeviceKeyEntropy, 12},
      {"session_store_file_name", [] { return text_of(session_store_file_name()); }, test::kSessionStoreName,
       11},
      {"session_store_entropy", [] { return text_of(session_store_entropy()); }, test::kSessionStoreEntropy,
       13},
      {"provision_state_file_name", [] { return text_of(provision_state_file_name()); },
       test::kProvisionStateName, 15},
      {"provision_state_entropy", [] { return text_of(provision_state_entropy()); },
       test::kProvisionStateEntropy, 17},
      {"oauth_broker_base_url", [] { return text_of(oauth_broker_base_url()); }, test::kOAuthBrokerBaseUrl,
       61},
      {"oauth_broker_token_path", [] { return text_of(oauth_broker_token_path()); },
       test::kOAuthBrokerTokenPath, 24},
      {"oauth_broker_revoke_path", [] { return text_of(oauth_broker_revoke_path()); },
       test::kOAuthBrokerRevokePath, 25},
      {"oauth_client_id", [] { return text_of(oauth_client_id()); }, test::kOAuthClientId, 36},
      {"management_api_base_url", [] { return text_of(management_api_base_url()); },
       test::kManagementApiBaseUrl, 24},
      {"oauth_authorize_address", [] { return text_of(oauth_authorize_address()); },
       test::kOAuthAuthorizeAddress, 43},
  };
  // The length is checked apart from the text, so a change made to both the table and the expected
  // value is still noticed when it alters the size. The second reveal shows that the first left
  // the stored value intact.
  for (const auto& c : cases) {
    const std::string first = c.reveal();
    EXPECT_EQ(first, c.expected) << c.getter;
    EXPECT_EQ(first.size(), c.length) << c.getter;
    EXPECT_EQ(c.reveal(), first) << c.getter;
  }
}

TEST(HiddenGetters, ConnectionRecordPathJoinsThePerUserFolder) {
  auto path = connection_record_path(test::fake_environment({{"XDG_DATA_HOME", "/data"}}));
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::path("/data/CorvaneAI") / test::kConnectionRecordName);
  EXPECT_EQ(test::kConnectionRecordName.size(), 14u);

  // A relative XDG_DATA_HOME is not accepted as a base folder and ends in an IO error.
  auto none = connection_record_path(test::fake_environment({{"XDG_DATA_HOME", "relative"}}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), AppError::io());
}

TEST(HiddenGetters, RedirectUriAppendsThePathToTheBaseWithoutTrailingSlashes) {
  const std::string path(test::kOAuthRedirectPath);
  EXPECT_EQ(path.size(), 27u);
  // Bases with no, one and three trailing slashes must give the same address, so the path's own
  // leading part is joined exactly once.
  for (std::string_view base : {"https://b.example/x", "https://b.example/x/", "https://b.example/x///"}) {
    EXPECT_EQ(text_of(oauth_redirect_uri(base)), "https://b.example/x" + path) << base;
  }
  // An empty base leaves the path alone.
  EXPECT_EQ(text_of(oauth_redirect_uri("")), path);
}

TEST(HiddenSharedGetters, RevealTablesMadeAtCompileTime) {
  static constexpr auto k24 = hide_shared<0x1234>("https://api.example.test");
  // This seed cancels out to zero against the mix, so the table is readable only if hiding and
  // revealing both use the replacement seed.
  static constexpr auto kMixedToZero = hide_shared<kSharedSeedMix>("stored seed equals mix..");
  static constexpr auto k43 = hide_shared<0>("https://api.example.test/v1/oauth/authorize");
  EXPECT_EQ(text_of(hidden_string24(k24)), "https://api.example.test");
  EXPECT_EQ(text_of(hidden_string24(kMixedToZero)), "stored seed equals mix..");
  EXPECT_EQ(text_of(hidden_string43(k43)), "https://api.example.test/v1/oauth/authorize");
  // The bytes kept in the table must differ from the text they hide.
  EXPECT_NE(std::string(k24.table.begin(), k24.table.end()), "https://api.example.test");
}

// Each sample fills the 24 bytes exactly; in the first, the multi-byte forms take 9 bytes and the
// plain text 15. The tables themselves are well formed, so an empty result comes from the UTF-8
// check on the revealed bytes. Callers get no separate error: emptiness is the signal.
TEST(HiddenSharedGetters, GiveTheEmptyTextForBytesThatAreNotUtf8) {
  struct Case {
    const char* what;
    HiddenValue<24> value;
    bool utf8;
  };
  static constexpr Case cases[] = {
      {"two-, three- and four-byte forms",
       hide_shared<9>("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 and plain text"), true},
      {"a stray continuation byte", hide_shared<9>("\x80 is not a lead byte...."), false},
      {"an overlong slash", hide_shared<9>("\xC0\xAF is an overlong form.."), false},
      {"a UTF-16 surrogate", hide_shared<9>("\xED\xA0\x80 is a surrogate half."), false},
      {"past U+10FFFF", hide_shared<9>("\xF4\x90\x80\x80 lies beyond the end"), false},
      {"a sequence cut at the end", hide_shared<9>("ends in a cut sequence\xE2\x82"), false},
      {"the byte FF", hide_shared<9>("\xFF never appears in text."), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hidden_string24(c.value).empty(), !c.utf8) << c.what;
  }
}

}  // namespace
}  // namespace cva

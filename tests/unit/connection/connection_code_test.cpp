/*
 * Builds connection codes from JSON text and checks which of them parse_connection_code accepts
 * and what it hands back. payload() writes a valid object whose address, key or secret a test can
 * swap, and connection_code_of turns such text into a code, so a test can spoil one member while
 * the wrapper stays well formed. The last test leaves codes aside and feeds JSON text straight to
 * FlatJsonObject.
 */
#include "connection/connection_code.h"

#include <gtest/gtest.h>

#include "connection/connection_json.h"
#include "core/util.h"
#include "support/connection_code_support.h"

namespace cva {
namespace {

using test::connection_code_of;

// Unpadded base64url: 32 bytes are 256 bits, which need 43 characters of 6 bits, with two spare
// bits in the last one.
const std::string kSecret = "AAOUQcKWAjlOICtPVF3QEyQEBmHSUZHGCWpkAhzeDp3";  // bytes 0..31

// The arguments are pasted in without JSON escaping. A quote or backslash in one would change the
// object's structure instead of its value, and a raw byte such as "\xff" reaches the parser as it
// is.
std::string payload(const std::string& backend_url = "https://abc.supabase.co",
                    const std::string& publishable_key = "sb_publishable_x-Y.z",
                    const std::string& secret = kSecret) {
  return R"({"v":1,"backendUrl":")" + backend_url + R"(","publishableKey":")" + publishable_key +
         R"(","secret":")" + secret + R"("})";
}

TEST(ConnectionCode, ReadsTheFourMembersInAnyOrderAndSpelling) {
  // The three texts differ in member order, white space and escapes but hold the same values, so
  // one set of expectations serves them all.
  const std::string texts[] = {
      payload(),
      R"( {"secret":")" + kSecret + R"(", "publishableKey" : "sb_publishable_x-Y.z",)" + "\n\t" +
          R"("backendUrl":"https://abc.supabase.co","v":1} )",
      // Escapes are JSON: "\u0076" is "v" and "\/" is "/".
      std::string(R"({"\u0076":1,"backendUrl":"https:\/\/abc.supabase.co",)") +
          R"("publishableKey":"sb_publishable_x-Y.z","secret":")" + kSecret + R"("})",
  };
  for (const auto& text : texts) {
    auto code = parse_connection_code(connection_code_of(text));
    ASSERT_TRUE(code) << text;
    EXPECT_EQ(code->backend_url, "https://abc.supabase.co");
    EXPECT_EQ(code->publishable_key, "sb_publishable_x-Y.z");
    EXPECT_EQ(code->secret.view(), kSecret);
  }
}

TEST(ConnectionCode, RefusesEveryFlawWithInvalidCode) {
  // The marker "CVAC1-" fills characters 0 to 5, so substr(6) is the bare base64 text and position
  // 20 lies inside it.
  const std::string valid = connection_code_of(payload());
  // Wraps hand-written members, for the cases that drop, repeat or retype a member which payload()
  // would write correctly.
  const auto object = [](const std::string& members) { return connection_code_of("{" + members + "}"); };
  const std::string url = R"("backendUrl":"https://a.co")";
  const std::string key = R"("publishableKey":"k")";
  const std::string secret = R"("secret":")" + kSecret + "\"";
  const std::string rest = url + "," + key + "," + secret;
  // The rows go from the wrapper through the JSON shape to the values. The version counts by its
  // spelling: 1.0 and 1e0 equal 1 and are still refused, and 257 would pass as 1 if it were cut to
  // eight bits.
  const std::string cases[] = {
      "",
      "CVAC1-",
      "cvac1-" + valid.substr(6),
      "CVAC1" + valid.substr(6),
      " " + valid,
      valid + "\n",
      valid + "=",
      valid.substr(0, 20) + "+" + valid.substr(21),
      valid.substr(0, 20) + "/" + valid.substr(21),
      "CVAC1-A",  // no base64 text is one character long
      connection_code_of("[]"),
      connection_code_of("{}"),
      connection_code_of(payload() + "x"),
      connection_code_of(payload() + "{}"),
      object(R"("v":1,"\u0076":1,)" + rest),
      object(R"("v":1,)" + url + "," + url + "," + key + "," + secret),
      object(R"("v":1,)" + url + "," + key),
      object(R"("v":1,)" + rest + R"(,"extra":1)"),
      object(R"("v":2,)" + rest),
      object(R"("v":"1",)" + rest),
      object(R"("v":1.0,)" + rest),
      object(R"("v":1e0,)" + rest),
      object(R"("v":true,)" + rest),
      object(R"("v":01,)" + rest),
      object(R"("v":257,)" + rest),
      object(R"("v":1,"backendUrl":7,)" + key + "," + secret),
      object(R"("v":1,)" + url + R"(,"publishableKey":null,)" + secret),
      object(R"("v":1,)" + url + "," + key + R"(,"secret":[")" + kSecret + "\"]"),
      connection_code_of(payload("https://Abc.supabase.co")),
      connection_code_of(payload("https://abc.supabase.co/")),
      connection_code_of(payload("https://abc.supabase.co?x")),
      connection_code_of(payload("https://abc.supabase.co#")),
      connection_code_of(payload("http://abc.supabase.co")),
      connection_code_of(payload("https://abc.supabase.co", "")),
      connection_code_of(payload("https://abc.supabase.co", std::string(513, 'k'))),
      connection_code_of(payload("https://abc.supabase.co", "with space")),
      connection_code_of(payload("https://abc.supabase.co", "a+b")),
      connection_code_of(payload("https://abc.supabase.co", "k", kSecret.substr(0, 42))),  // 31 bytes
      connection_code_of(payload("https://abc.supabase.co", "k", kSecret + "A")),          // 44 characters
      connection_code_of(payload("https://abc.supabase.co", "k", kSecret + "AA")),         // 33 bytes
      connection_code_of(payload("https://abc.supabase.co", "k", kSecret + "=")),
      connection_code_of(payload("https://abc.supabase.co", "k", kSecret.substr(0, 42) + "/")),
      connection_code_of(payload("https://abc.supabase.co", "k", "\xff" + kSecret.substr(1))),
  };
  for (const auto& code : cases) {
    auto parsed = parse_connection_code(code);
    ASSERT_FALSE(parsed) << code;
    // One error for every row: the caller learns that the code is bad, not which check refused it.
    EXPECT_EQ(parsed.error(), AppError::invalid_code()) << code;
  }
}

TEST(ConnectionCode, HoldsLimitsOnBothSides) {
  EXPECT_TRUE(parse_connection_code(connection_code_of(payload("https://a.co", std::string(512, 'k')))));

  // A 2,048-byte code passes; one byte more fails, though it would decode to a valid object.
  std::string host = "a";
  while (connection_code_of(payload("https://" + host + ".co")).size() < 2048) host += "a";
  // Three bytes make four characters, so one more letter can add two characters and step over the
  // limit; hence the exact check. Here 2,048 less the marker's 6 leaves 2,042 characters, or 1,531
  // bytes, and one more byte adds a single character.
  ASSERT_EQ(connection_code_of(payload("https://" + host + ".co")).size(), 2048u);
  EXPECT_TRUE(parse_connection_code(connection_code_of(payload("https://" + host + ".co"))));
  const std::string longer = connection_code_of(payload("https://" + host + "a.co"));
  ASSERT_EQ(longer.size(), 2049u);
  EXPECT_FALSE(parse_connection_code(longer));
}

TEST(FlatJsonObject, DecodesEscapesAndRefusesRepeatedNamesAndLoneSurrogates) {
  const auto parse = [](std::string_view text) { return FlatJsonObject::parse(as_bytes(text)); };
  // The two escapes are one surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is the
  // four bytes F0 9F 98 80 in UTF-8.
  auto emoji = parse(R"({"a":"\ud83d\ude00\"\\\n"})");
  ASSERT_TRUE(emoji);
  EXPECT_EQ(emoji->string("a")->view(), "\xF0\x9F\x98\x80\"\\\n");
  for (const char* text :
       {R"({"a":1,"\u0061":2})", R"({"a":"\ud83d"})", R"({"a":"\ude00"})", R"({"a":"\ud83dx"})",
        "{\"a\":\"\x01\"}", R"({"a":"\x"})", R"({"a":-1})", R"({"a":1,})"}) {
    EXPECT_FALSE(parse(text)) << text;
  }
}

}  // namespace
}  // namespace cva

/*
 * Holds the argument parser to the results of the JSON library on valid objects and to refusal on
 * malformed ones, then checks how JSON values are turned into bytes and wiped. Text goes in
 * through parse, which passes its bytes to parse_json_object; the way back goes through json_text
 * or take_json_text.
 */
#include "commands/wiped_json.h"

#include <gtest/gtest.h>

#include <string>

#include "core/util.h"

namespace cva {
namespace {

std::optional<Json> parse(std::string_view text) {
  return parse_json_object(as_bytes(text));
}

TEST(CallArguments, ParsesObjectsAsTheJsonLibraryDoes) {
  // In the last text, 18446744073709551615 is the largest unsigned 64-bit integer; the value one
  // above it no longer fits and becomes a floating-point number.
  constexpr std::string_view kTexts[] = {
      "{}",
      " \t\r\n{ } \n",
      R"({"a":1,"n":-5,"zero":0,"f":1.5e3,"g":-0.25E-2,"t":true,"u":false,"z":null})",
      R"({"s":"plain \" \\ \/ \b\f\n\r\t \u00e9 \ud83d\ude00 ünï ✓","empty":""})",
      R"({"list":[1,[[]],{"k":[null,{}]}],"nested":{"a":{"b":{"c":"d"}}}})",
      R"({"dup":"first","dup":"second"})",
      R"({"max":18446744073709551615,"min":-9223372036854775808,"past":18446744073709551616})",
  };
  for (auto text : kTexts) {
    const auto parsed = parse(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    const Json expected = Json::parse(text);
    // The library's equality treats 7 and 7.0 as equal, so this check alone would miss a changed
    // number kind.
    EXPECT_EQ(*parsed, expected) << text;
    // Same number kinds too: the argument reader tells signed, unsigned and fractional apart.
    EXPECT_EQ(parsed->dump(), expected.dump()) << text;
  }
  // A signed and an unsigned 7 print the same text, so the dumps above cannot tell them apart and
  // the kind is asked for directly.
  EXPECT_TRUE(parse(R"({"u":7,"i":-7,"d":7.0})")->at("u").is_number_unsigned());
  EXPECT_TRUE(parse(R"({"u":7,"i":-7,"d":7.0})")->at("i").is_number_integer());
  EXPECT_TRUE(parse(R"({"u":7,"i":-7,"d":7.0})")->at("d").is_number_float());
}

TEST(CallArguments, RefusesWhatIsNotOneObject) {
  // The brackets balance, 200 opened and 200 closed, so nesting depth is the one reason left to
  // refuse this text.
  std::string deep = "{\"a\":";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  deep += "}";
  // Besides broken syntax, the list has a raw control byte, a lone surrogate and a byte that is
  // not UTF-8, each inside an otherwise well-formed string.
  const std::string kTexts[] = {
      "", "[]", "\"text\"", "{", "{} {}", "{}x", R"({"a":1,})", R"({"a":01})", R"({"a":1.})", R"({"a":.5})",
      R"({"a":-})", R"({"a":1e})", R"({"a":tru})", R"({"a":nul})", R"({'a':1})", R"({"a" 1})", "{\"a\":\"\x01\"}",
      R"({"a":"\x"})", R"({"a":"\ud800"})", "{\"a\":\"\xff\"}", R"({"a":[1 2]})", R"({"a":"open})", deep,
  };
  for (const auto& text : kTexts) EXPECT_FALSE(parse(text).has_value()) << text;
}

TEST(CallArguments, WipingLeavesNullAndTextIsWrittenAtItsFinalSize) {
  Json value = {{"secret", std::string(100, 's')}, {"list", {"x", std::string(50, 'y')}}, {"n", 3}};
  const std::string expected = value.dump();
  const Bytes text = json_text(value);
  EXPECT_EQ(std::string(text.begin(), text.end()), expected);
  // Equal capacity and size show a single exact allocation; a buffer that grew would have left
  // earlier copies of the secret in freed memory.
  EXPECT_EQ(text.capacity(), text.size());

  // The literal is split because a hex escape would otherwise take the following b as another
  // digit. The bad byte comes out as U+FFFD, the bytes EF BF BD.
  Json invalid = std::string("a\xff" "b");
  const Bytes replaced = take_json_text(invalid);
  EXPECT_EQ(std::string(replaced.begin(), replaced.end()), "\"a\xEF\xBF\xBD" "b\"");
  EXPECT_TRUE(invalid.is_null());

  WipedArgs held(std::move(value));
  wipe_json(held);
  EXPECT_TRUE(held.is_null());
}

}  // namespace
}  // namespace cva

#include "connection/backend_url.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace cva {
namespace {

// Inputs with the verdicts of Node's WHATWG URL parser, made by tests/fixtures/backend_url_cases.mjs.
std::filesystem::path node_verdicts_path() {
  return std::filesystem::path(CVA_FIXTURES_DIR) / "backend_url_cases.json";
}

// The row's input for a failure message; the length rows run to 2,049 characters.
std::string shown(const nlohmann::json& text) {
  const std::string dumped = text.dump();
  return dumped.size() <= 80 ? dumped
                             : dumped.substr(0, 40) + "…(" + std::to_string(dumped.size()) + " bytes)";
}

TEST(BackendUrl, AgreesWithNodesUrlParserOnEveryRow) {
  std::ifstream in(node_verdicts_path());
  ASSERT_TRUE(in) << node_verdicts_path();
  const auto rows = nlohmann::json::parse(in);
  ASSERT_GT(rows.size(), 100u);
  for (const auto& row : rows) {
    const auto input = row["input"].get<std::string>();
    const auto normalized = normalize_backend_url(input);
    if (row["canonical"].is_null()) {
      EXPECT_FALSE(normalized) << shown(row["input"]) << " gave " << shown(*normalized);
      continue;
    }
    const auto expected = row["canonical"].get<std::string>();
    EXPECT_TRUE(normalized == expected)
        << shown(row["input"]) << " gave " << shown(normalized.value_or("(refused)"));
    EXPECT_EQ(is_canonical_backend_url(input), input == expected) << shown(row["input"]);
    EXPECT_LE(expected.size(), kMaxBackendUrlUnits) << shown(row["input"]);
    EXPECT_TRUE(is_canonical_backend_url(expected)) << shown(row["canonical"]);
  }
}

TEST(BackendUrl, RefusesTextThatIsNotUtf8) {
  EXPECT_FALSE(normalize_backend_url("https://a\xC3.example"));
  EXPECT_FALSE(normalize_backend_url("https://example.com/\xFF"));
  EXPECT_FALSE(
      normalize_backend_url(std::string_view("https://\xED\xA0\x80.example")));  // a UTF-16 surrogate
}

// The bidi rule of UTS #46 refuses a label that mixes a left-to-right start with a right-to-left letter; the
// URL standard asks for it, though Node's parser of this version lets it through.
TEST(BackendUrl, AppliesTheBidiRule) {
  EXPECT_FALSE(normalize_backend_url("https://a\xD7\x90.example"));
  EXPECT_EQ(normalize_backend_url("https://\xD7\x90\xD7\x91.example").value_or(""),
            "https://xn--4dbc.example");
}

}  // namespace
}  // namespace cva

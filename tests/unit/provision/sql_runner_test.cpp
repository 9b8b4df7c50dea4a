/*
 * Checks how a database error text becomes an application error: the five-character state is taken
 * out of the text, then state and message together choose the error.
 */
#include "provision/sql_runner.h"

#include <gtest/gtest.h>

namespace cva {
namespace {

TEST(SqlState, IsFoundAfterTheFirstErrorMarkerThatCarriesOne) {
  struct Case {
    const char* text;
    std::optional<std::string_view> state;
  };
  // In the third case `bad` follows the first marker, so the search goes on and finds 23505 after
  // the second.
  constexpr Case kCases[] = {
      {"ERROR:  22023: setup is finished", "22023"},   {"ERROR:\n42P01: relation missing", "42P01"},
      {"ERROR: bad ERROR: 23505: duplicate", "23505"}, {"ERROR: 2202: short", std::nullopt},
      {"ERROR: 22023 no colon", std::nullopt},         {"ERROR: 2202a: lower case", std::nullopt},
      {"error: 22023: lower marker", std::nullopt},    {"22023: no marker", std::nullopt},
  };
  for (const Case& c : kCases) EXPECT_EQ(find_sql_state(c.text), c.state) << c.text;
}

TEST(SqlState, OnlyTheServersOwnWordsForAFinishedSetupAreSetupDone) {
  // Both the state and the lower-case words are needed; either one alone gives the general
  // refusal.
  EXPECT_EQ(sql_failure("22023", "ERROR:  22023: setup is finished"), AppError::code("SETUP_DONE"));
  EXPECT_EQ(sql_failure("22023", "Setup is finished"), AppError(AppError::Kind::SupabaseRefused));
  EXPECT_EQ(sql_failure("42501", "setup is finished"), AppError(AppError::Kind::SupabaseRefused));
  EXPECT_EQ(sql_failure(std::nullopt, "setup is finished"), AppError(AppError::Kind::SupabaseRefused));
}

}  // namespace
}  // namespace cva

/*
 * Checks the text app_error_code gives for fixed kinds and for errors that carry a code of their
 * own, and how carried codes compare.
 */
#include "core/app_error.h"

#include <gtest/gtest.h>

namespace cva {
namespace {

TEST(AppError, EveryVariantHasItsCodeText) {
  using K = AppError::Kind;
  // The last two rows carry their text, which comes back unchanged even when it is empty. The loop
  // sees just these rows, so a new kind needs a row of its own.
  const std::pair<AppError, std::string_view> cases[] = {
      {K::InvalidCode, "INVALID_CODE"},
      {K::NotAllowed, "NOT_ALLOWED"},
      {K::Cancelled, "CANCELLED"},
      {K::Io, "IO"},
      {K::Internal, "INTERNAL"},
      {K::SupabaseAccessNeeded, "SUPABASE_ACCESS_NEEDED"},
      {K::SupabaseFreeLimit, "SUPABASE_FREE_LIMIT"},
      {K::SupabaseRefused, "SUPABASE_REFUSED"},
      {K::SupabaseUnreachable, "SUPABASE_UNREACHABLE"},
      {K::ProjectNotReady, "PROJECT_NOT_READY"},
      {K::BundleInvalid, "BUNDLE_INVALID"},
      {K::ServerFunctionsMissing, "SERVER_FUNCTIONS_MISSING"},
      {K::ServerAuthSettings, "SERVER_AUTH_SETTINGS"},
      {K::BrokerBusy, "BROKER_BUSY"},
      {K::BrokerUnreachable, "BROKER_UNREACHABLE"},
      {AppError::code("OAUTH_REFUSED"), "OAUTH_REFUSED"},
      {AppError::code(""), ""},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(app_error_code(error), text);
}

TEST(AppError, CarriedCodesCompareByText) {
  EXPECT_EQ(AppError::code("SETUP_DONE"), AppError::code("SETUP_DONE"));
  EXPECT_FALSE(AppError::code("SETUP_DONE") == AppError::code("FORBIDDEN"));
  // An empty carried code is still a carried code and does not equal a fixed kind.
  EXPECT_FALSE(AppError::code("") == AppError::internal());
}

}  // namespace
}  // namespace cva

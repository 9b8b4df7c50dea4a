/*
 * Turns an error into the text the page receives. Fixed kinds map to string literals, whose views
 * stay valid for the whole run, while an error made with AppError::code brings its own text in
 * `carried`.
 */
#include "core/app_error.h"

namespace cva {

std::string_view app_error_code(const AppError& error) {
  switch (error.kind()) {
    case AppError::Kind::InvalidCode: return "INVALID_CODE";
    case AppError::Kind::NotAllowed: return "NOT_ALLOWED";
    case AppError::Kind::Cancelled: return "CANCELLED";
    case AppError::Kind::Io: return "IO";
    case AppError::Kind::Internal: return "INTERNAL";
    case AppError::Kind::SupabaseAccessNeeded: return "SUPABASE_ACCESS_NEEDED";
    case AppError::Kind::SupabaseFreeLimit: return "SUPABASE_FREE_LIMIT";
    case AppError::Kind::SupabaseRefused: return "SUPABASE_REFUSED";
    case AppError::Kind::SupabaseUnreachable: return "SUPABASE_UNREACHABLE";
    case AppError::Kind::ProjectNotReady: return "PROJECT_NOT_READY";
    case AppError::Kind::BundleInvalid: return "BUNDLE_INVALID";
    case AppError::Kind::ServerFunctionsMissing: return "SERVER_FUNCTIONS_MISSING";
    case AppError::Kind::ServerAuthSettings: return "SERVER_AUTH_SETTINGS";
    case AppError::Kind::BrokerBusy: return "BROKER_BUSY";
    case AppError::Kind::BrokerUnreachable: return "BROKER_UNREACHABLE";
    case AppError::Kind::Code: return error.carried();
  }
  // Reached only when the kind holds a value outside the enum. With no default case, compilers can
  // warn when a new kind has no text.
  return "INTERNAL";
}

}  // namespace cva

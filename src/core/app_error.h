#pragma once

#include <cstdint>
#include <string_view>

#include "core/expected.h"

namespace cva {

// The one error type of every command; the page receives its code text as a bare JSON string.
class AppError {
 public:
  enum class Kind : std::uint8_t {
    InvalidCode,
    NotAllowed,
    Cancelled,
    Io,
    Internal,
    SupabaseAccessNeeded,
    SupabaseFreeLimit,
    SupabaseRefused,
    SupabaseUnreachable,
    ProjectNotReady,
    BundleInvalid,
    ServerFunctionsMissing,
    ServerAuthSettings,
    BrokerBusy,
    BrokerUnreachable,
    Code,
  };

  constexpr AppError() = default;
  constexpr AppError(Kind kind) : kind_(kind) {}

  // A code text chosen by the failing operation. Only program constants are accepted, so a server's text can
  // never reach the page unchecked.
  template <std::size_t N>
  static constexpr AppError code(const char (&text)[N]) {
    AppError e(Kind::Code);
    e.carried_ = std::string_view(text, N - 1);
    return e;
  }

  static constexpr AppError invalid_code() { return Kind::InvalidCode; }
  static constexpr AppError not_allowed() { return Kind::NotAllowed; }
  static constexpr AppError cancelled() { return Kind::Cancelled; }
  static constexpr AppError io() { return Kind::Io; }
  static constexpr AppError internal() { return Kind::Internal; }

  constexpr Kind kind() const { return kind_; }
  constexpr std::string_view carried() const { return carried_; }

  friend constexpr bool operator==(const AppError& a, const AppError& b) {
    return a.kind_ == b.kind_ && a.carried_ == b.carried_;
  }

 private:
  Kind kind_ = Kind::Internal;
  std::string_view carried_;
};

// The code text sent to the page for an error.
std::string_view app_error_code(const AppError& error);

template <class T>
using Result = Expected<T, AppError>;

}  // namespace cva

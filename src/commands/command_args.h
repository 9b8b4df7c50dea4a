#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/command_request.h"

namespace cva {

// Reads a command's declared arguments by their camel-case keys. The first missing or mistyped argument is
// remembered and every later read is skipped; the command body then never runs. The refusal text names the
// argument and the command but never the value, which may be a secret.
class ArgReader {
 public:
  ArgReader(CommandRequest& request, MainThread& main) : request_(request), main_(main) {}

  std::string string(std::string_view key);
  // The index in `allowed` of a string that equals one of its keys exactly; the refusal lists the keys.
  std::size_t one_of(std::string_view key, std::span<const std::string_view> allowed);
  SecretString secret_string(std::string_view key);
  bool boolean(std::string_view key);
  template <class Int>
  Int integer(std::string_view key);
  std::vector<std::string> string_list(std::string_view key);
  std::optional<std::string> optional_string(std::string_view key);
  Json any(std::string_view key);
  ProgressChannel channel(std::string_view key);
  // The command that takes bytes carries its parameters in headers. Neither read refuses: the command itself
  // answers a missing header or a JSON body with its own error.
  std::optional<std::string> optional_header(std::string_view name);
  std::optional<Bytes> take_raw_body();

  bool failed() const { return refusal_.has_value(); }
  const std::optional<std::string>& refusal() const { return refusal_; }

 private:
  const Json* find(std::string_view key);
  void refuse(std::string_view key, std::string_view problem);
  std::optional<std::int64_t> signed_value(const Json& value) const;
  std::optional<std::uint64_t> unsigned_value(const Json& value) const;

  CommandRequest& request_;
  MainThread& main_;
  std::optional<std::string> refusal_;
};

template <class Int>
Int ArgReader::integer(std::string_view key) {
  static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
  const Json* value = find(key);
  if (!value) return 0;
  if constexpr (std::is_signed_v<Int>) {
    auto v = signed_value(*value);
    if (v && *v >= std::numeric_limits<Int>::min() && *v <= std::numeric_limits<Int>::max()) {
      return static_cast<Int>(*v);
    }
  } else {
    auto v = unsigned_value(*value);
    if (v && *v <= std::numeric_limits<Int>::max()) return static_cast<Int>(*v);
  }
  refuse(key, "expected an integer in range");
  return 0;
}

}  // namespace cva

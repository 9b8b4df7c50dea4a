#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/secret.h"

namespace cva {

// A JSON object whose members are all strings or non-negative integers: the one shape of connection codes and
// records. Read by hand so that every string, the code's secret among them, lands only in wiped buffers.
class FlatJsonObject {
 public:
  // The text must be one such object with nothing but JSON white space around it. Any other JSON (a nested
  // value, a negative, fractional or exponent number, true, false, null) is refused, as is a name that occurs
  // twice or text that is not UTF-8.
  static std::optional<FlatJsonObject> parse(std::span<const std::uint8_t> text);

  // Whether the members are exactly these names, in any order.
  bool has_exactly(std::initializer_list<std::string_view> names) const;
  // Integers past 2^32 read as 2^32, which no caller accepts.
  const std::uint64_t* integer(std::string_view name) const;
  const SecretString* string(std::string_view name) const;

 private:
  struct Member {
    std::string name;
    std::variant<std::uint64_t, SecretString> value;
  };
  const Member* find(std::string_view name) const;

  std::vector<Member> members_;
};

}  // namespace cva

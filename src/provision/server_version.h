#pragma once

#include <cstddef>
#include <string_view>

namespace cva {

// Three "."-separated groups of 1 to `max_group_digits` ASCII digits and nothing else.
bool is_dotted_triple(std::string_view text, std::size_t max_group_digits);

// Three "."-separated groups of 1 to 5 digits, optionally followed by "-" or "+" and 1 to 40 of
// [A-Za-z0-9.-]: the form the server records.
bool is_valid_server_version(std::string_view text);

}  // namespace cva

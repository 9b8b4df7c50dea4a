#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"

namespace cva {

// The value of a start option written "<flag><value>" (the flag ends with "="), or nothing without it. An
// option given twice or without a value is refused with a reason naming `value_name`.
Expected<std::optional<std::string>, std::string> single_flag_value(const std::vector<std::string>& args,
                                                                    std::string_view flag,
                                                                    std::string_view value_name);

}  // namespace cva

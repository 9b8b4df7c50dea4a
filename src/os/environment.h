#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cva {

// A read of environment variables, passed in so that tests decide which folders the host sees.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

EnvLookup process_environment();

}  // namespace cva

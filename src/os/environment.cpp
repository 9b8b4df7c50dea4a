/*
 * Reads the process's own environment, telling an unset variable from one set to an empty string.
 */
#include "os/environment.h"

#include <cstdlib>

namespace cva {

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace cva

#pragma once

#include <string>

#include "core/expected.h"

namespace cva::asset_tool {

// The generator's failures are messages for the build log.
struct ToolError {
  std::string message;
};

template <class T>
using ToolResult = Expected<T, ToolError>;

inline ToolError tool_error(std::string message) {
  return {std::move(message)};
}

}  // namespace cva::asset_tool

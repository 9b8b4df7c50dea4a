#pragma once

#include <cstddef>
#include <functional>
#include <system_error>

#include "core/expected.h"

namespace cva {

inline constexpr std::size_t kConfigurationStackBytes = 8u << 20;

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it to end. The error says why the
// thread could not be started.
Expected<void, std::error_code> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace cva

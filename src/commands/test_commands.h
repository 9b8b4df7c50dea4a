#pragma once

// Commands that only test builds carry, so window tests and benchmarks can drive the real transport. They
// stay out of `command_table()` and its permission table.
#if CVA_TEST_BUILD

#include <span>
#include <string_view>

#include "commands/commands.h"

namespace cva {

std::span<const CommandSpec> test_command_table();

// Test commands answered by the shell itself (window state), beside those of the table.
inline constexpr std::string_view kTestShellCommands[] = {"test_window_state", "test_set_dark_theme",
                                                          "test_cancel_dialogs", "test_minimize",
                                                          "test_trust_local_server_for"};

// The test builds' own grant: the test commands, from local pages of the window "main" only.
bool is_test_call_permitted(std::string_view command, std::string_view window_label, std::string_view origin);

}  // namespace cva

#endif

#pragma once

#if CVA_TEST_BUILD

#include <memory>

#include "commands/main_thread.h"
#include "shell/plugin.h"

namespace cva {

// Test builds only: what the window shows (title, sizes, background colours), and switching the desktop's
// dark-theme setting, so window tests can check what a screenshot could not tell apart.
std::shared_ptr<ShellPlugin> test_window_commands_plugin(MainThread& main);

}  // namespace cva

#endif

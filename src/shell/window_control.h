#pragma once

#include <memory>

#include "commands/window_control.h"
#include "shell/shell.h"

namespace cva {

// The window changes commands ask for, carried out on the main thread on the shell's current windows.
std::shared_ptr<WindowControl> shell_window_control(Shell& shell);

}  // namespace cva

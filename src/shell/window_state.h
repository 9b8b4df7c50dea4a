#pragma once

#include <memory>

#include "os/environment.h"
#include "shell/plugin.h"

namespace cva {

// Restores the window's size, position and maximised state when it is created and writes them to
// ".window-state.json" when it closes.
std::shared_ptr<ShellPlugin> window_state_plugin(EnvLookup env);

}  // namespace cva

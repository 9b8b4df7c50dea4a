#pragma once

#include <memory>

#include "shell/plugin.h"

namespace cva {

// Cancels the browser's own action for the blocked key combinations and the context menu, in every frame.
std::shared_ptr<ShellPlugin> shortcut_guard_plugin();

}  // namespace cva

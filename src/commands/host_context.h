#pragma once

#include <memory>

#include "commands/commands.h"

namespace cva {

// The context the application's commands run with: the desktop's file manager, the host's key source and the
// given dialogs and window control (absent where no window exists). Tests build theirs here too and replace only what they fake,
// so nothing the application needs can be left out of it unnoticed.
CommandContext host_command_context(AppState& state, MainThread& main, WorkerPool& workers, EnvLookup env,
                                    std::shared_ptr<Dialogs> dialogs, std::shared_ptr<WindowControl> window);

}  // namespace cva

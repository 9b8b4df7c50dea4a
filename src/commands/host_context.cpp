#include "commands/host_context.h"

#include <utility>

namespace cva {

CommandContext host_command_context(AppState& state, MainThread& main, WorkerPool& workers, EnvLookup env,
                                    std::shared_ptr<Dialogs> dialogs, std::shared_ptr<WindowControl> window) {
  return CommandContext{.state = state,
                        .main = main,
                        .workers = workers,
                        .env = std::move(env),
                        .dialogs = std::move(dialogs),
                        .file_manager = desktop_file_manager(),
                        .window = std::move(window),
                        .key_source = make_host_key_source};
}

}  // namespace cva

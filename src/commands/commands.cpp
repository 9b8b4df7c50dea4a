/*
 * Holds the table of commands the page can call and dispatches each request by name.
 * invoke_handler finds the row and either runs the handler at once or moves the request to a
 * worker, as the row's mode says. Its result tells only whether the name was found; success,
 * failure and data travel through the request's reply channel. The table is a parameter, so the
 * same dispatch serves other tables as well.
 */
#include "commands/commands.h"

#include <array>

#include "connection/connection.h"
#include "desktop/app_info.h"
#include "desktop/guides.h"
#include "desktop/shortcuts.h"
#include "desktop/updates.h"
#include "desktop/window_icon.h"
#include "device/device.h"
#include "files/files.h"
#include "files/preview_cache.h"
#include "files/upload_files.h"
#include "provision/access_token.h"
#include "provision/forget_access.h"
#include "provision/oauth_sign_in.h"
#include "provision/provision_run.h"
#include "provision/provision_state.h"
#include "provision/server_update.h"
#include "provision/supabase_projects.h"
#include "session/session.h"

namespace cva {
namespace {

// The handler runs on a pool worker, so it may block on files, dialogs or the network. Two such
// calls can overlap, which is why shared state needs its locks.
constexpr auto T = RunMode::Task;
// The handler runs on the calling thread before invoke_handler returns, so it must be brief.
constexpr auto I = RunMode::Inline;

// The lookup stops at the first match, so a name must appear only once: a second row with it would
// not be reached. The cancel and upload_release rows are Inline and need no free worker, so a
// cancel gets through even while the commands it is meant to end occupy the pool.
constexpr std::array kCommands = {
    CommandSpec{"app_info", T, run_command<app_info>},
    CommandSpec{"device_info", T, run_command<device_info>},
    CommandSpec{"device_sign", T, run_command<device_sign>},
    CommandSpec{"connection_parse", T, run_command<connection_parse>},
    CommandSpec{"connection_save", T, run_command<connection_save>},
    CommandSpec{"connection_load", T, run_command<connection_load>},
    CommandSpec{"connection_clear", T, run_command<connection_clear>},
    CommandSpec{"connection_code_file", T, run_command<connection_code_file>},
    CommandSpec{"provision_state_load", T, run_command<provision_state_load>},
    CommandSpec{"provision_setup_secret", T, run_command<provision_setup_secret>},
    CommandSpec{"provision_mark_step", T, run_command<provision_mark_step>},
    CommandSpec{"provision_forget_supabase_access", T, run_command<provision_forget_supabase_access>},
    CommandSpec{"provision_clear", T, run_command<provision_clear>},
    CommandSpec{"provision_oauth_begin", T, run_command<provision_oauth_begin>},
    CommandSpec{"provision_oauth_cancel", I, run_command<provision_oauth_cancel>},
    CommandSpec{"provision_use_access_token", T, run_command<provision_use_access_token>},
    CommandSpec{"provision_list_projects", T, run_command<provision_list_projects>},
    CommandSpec{"provision_run", T, run_command<provision_run>},
    CommandSpec{"provision_update_server", T, run_command<provision_update_server>},
    CommandSpec{"open_guide", T, run_command<open_guide>},
    CommandSpec{"open_provider_site", T, run_command<open_provider_site>},
    CommandSpec{"update_check", T, run_command<update_check>},
    CommandSpec{"update_install", T, run_command<update_install>},
    CommandSpec{"session_get", T, run_command<session_get>},
    CommandSpec{"session_set", T, run_command<session_set>},
    CommandSpec{"session_remove", T, run_command<session_remove>},
    CommandSpec{"session_clear", T, run_command<session_clear>},
    CommandSpec{"save_file", T, run_command<save_file>},
    CommandSpec{"show_in_folder", T, run_command<show_in_folder>},
    CommandSpec{"upload_pick", T, run_command<upload_pick>},
    CommandSpec{"upload_hash", T, run_command<upload_hash>},
    CommandSpec{"upload_read", T, run_command<upload_read>},
    CommandSpec{"upload_cancel", I, run_command<upload_cancel>},
    CommandSpec{"upload_release", I, run_command<upload_release>},
    CommandSpec{"preview_cache_begin", T, run_command<preview_cache_begin>},
    CommandSpec{"preview_cache_append", T, run_command<preview_cache_append>},
    CommandSpec{"preview_cache_finish", T, run_command<preview_cache_finish>},
    CommandSpec{"preview_cache_read", T, run_command<preview_cache_read>},
    CommandSpec{"preview_cache_save", T, run_command<preview_cache_save>},
    CommandSpec{"preview_cache_release", T, run_command<preview_cache_release>},
    CommandSpec{"sync_shortcuts", T, run_command<sync_shortcuts>},
    CommandSpec{"set_window_icon", T, run_command<set_window_icon>},
};

}  // namespace

// The span stays valid for the whole process because the array behind it has static storage.
std::span<const CommandSpec> command_table() { return kCommands; }

// `ctx` is captured by reference in queued tasks and must outlive them all, whereas the table is
// needed only during the call, since the handler is copied out of its row. Names are compared
// exactly, including case.
bool invoke_handler(CommandContext& ctx, std::span<const CommandSpec> table, CommandRequest& request) {
  const CommandSpec* spec = nullptr;
  for (const auto& candidate : table) {
    if (candidate.name == request.name) {
      spec = &candidate;
      break;
    }
  }
  // Leaves before anything is moved, so the caller still owns a whole request and may offer it to
  // another table.
  if (!spec) return false;
  // Here the request is only lent: the handler works on the caller's object and nothing is moved
  // or queued. upload_cancel goes this way, while upload_hash goes on to the pool below.
  if (spec->mode == RunMode::Inline) {
    spec->handler(ctx, request);
    return true;
  }
  // The task holds the only reference, so the request and its arguments, large as they may be, are released on
  // the worker. A task no worker can run is released unrun, and its reply channel then answers "INTERNAL".
  auto owned = std::make_shared<CommandRequest>(std::move(request));
  (void)ctx.workers.run_blocking(
      [&ctx, handler = spec->handler, owned = std::move(owned)] { handler(ctx, *owned); });
  // True even if the pool could not take the task: the name was known and the request has been
  // moved from, so the caller must not use it again.
  return true;
}

// Searches only the table above; a name found just in another table, such as a test command, gives
// false here.
bool invoke_handler(CommandContext& ctx, CommandRequest& request) {
  return invoke_handler(ctx, command_table(), request);
}

}  // namespace cva

/*
 * Starts the application and connects its parts: run() registers plug-ins and hooks on the shell,
 * builds the configuration, ties the command tables to the shared state and then gives control to
 * the shell until it ends. Page calls pass call_permitted and the command handler, which both
 * run() installs before the shell runs. The set-up hook and the theme event meet in
 * apply_theme_background, so the first paint and later theme changes follow the same path.
 */
#include "app.h"

#include <cstdio>
#include <thread>

#include "commands/app_state.h"
#include "commands/commands.h"
#include "commands/host_context.h"
#include "commands/test_commands.h"
#include "commands/worker_pool.h"
#include "config/app_context.h"
#include "config/permissions.h"
#include "files/preview_cache.h"
#include "files/stale_previews.h"
#include "os/app_dirs.h"
#include "os/stack_thread.h"
#include "shell/native_dialogs.h"
#include "shell/notifications.h"
#include "shell/shortcut_guard.h"
#include "shell/single_instance.h"
#include "shell/window_control.h"
#include "shell/window_state.h"
#include "startup/stale_temporaries.h"
#if CVA_TEST_BUILD
#include "commands/test_start_options.h"
#include "shell/test_window_commands.h"
#endif

namespace cva {
namespace {

// The result of run() when a start step or the shell itself fails; after an ordinary end the code
// comes from shell.run instead.
constexpr int kStopExitCode = 101;

// hardware_concurrency() may give 0 when the count is unknown, so 4 is the floor: 0 or 2 cores
// give a cap of 16, 8 cores give 32. The cap exceeds the core count because a waiting command
// keeps its worker.
std::size_t worker_cap() {
  return std::max(4u, std::thread::hardware_concurrency()) * 4;
}

// The test check can only add permissions: when it says no, the ordinary check still decides.
bool call_permitted(std::string_view command, std::string_view label, std::string_view origin) {
#if CVA_TEST_BUILD
  if (is_test_call_permitted(command, label, origin)) return true;
#endif
  return is_call_permitted(command, label, origin);
}

}  // namespace

void focus_main_window(Shell& shell, const std::vector<std::string>&, const std::string&) {
  WebViewWindow* window = shell.window(kMainWindowLabel);
  if (!window) return;
  // Each step is tried even when the one before failed.
  (void)window->unminimize();
  (void)window->show();
  (void)window->set_focus();
}

void apply_theme_background(WebViewWindow& window, Theme theme) {
  const Rgba color = theme_background(theme);
  if (window.set_background_color(color)) (void)window.set_view_background_color(color);
}

void setup_app(Shell& shell) {
  remove_leftover_temporaries(process_environment());
  // Without a data folder only this sweep is skipped; the temporaries above are removed either
  // way.
  if (auto dirs = app_data_dirs(process_environment())) remove_stale_previews(dirs->user / kPreviewCacheFolderName);
  WebViewWindow* window = shell.window(kMainWindowLabel);
  if (!window) return;
  // A window that cannot tell its theme is painted light until a ThemeChanged event brings the
  // real one.
  apply_theme_background(*window, window->theme().value_or(Theme::Light));
}

void on_window_event(Shell& shell, WebViewWindow& window, const WindowEvent& event) {
  if (const auto* changed = std::get_if<ThemeChanged>(&event)) {
    // The window is looked up again by its label, so nothing is painted once the shell no longer
    // knows it.
    if (WebViewWindow* target = shell.window(window.label())) apply_theme_background(*target, changed->theme);
  }
}

int run(std::vector<std::string> args) {
  // Lives for the whole process, like the state below: a worker that finishes after the loop ends still posts
  // to its main-thread queue.
  Shell& shell = *new Shell(std::move(args));
  // Gives two halves: the plug-in goes to the shell below, and the dialogs object goes to the
  // command context.
  auto dialogs = native_dialogs_plugin(shell.main_thread());
  shell.add_plugin(single_instance_plugin(kAppIdentifier, focus_main_window));
  shell.add_plugin(window_state_plugin(process_environment()));
  shell.add_plugin(dialogs.plugin);
  shell.add_plugin(notifications_plugin(shell.main_thread()));
  shell.add_plugin(shortcut_guard_plugin());
#if CVA_TEST_BUILD
  shell.add_plugin(test_window_commands_plugin(shell.main_thread()));
#endif
  shell.on_setup(setup_app);
  shell.on_window_event(on_window_event);

  auto* state = new AppState();
  auto* workers = new WorkerPool(worker_cap());

  std::optional<AppContext> context;
  bool built = false;
  // The lambda writes to locals by reference, and both are read right after this call. `started`
  // reports only whether the thread could be made; an exception from the build is swallowed and
  // shows as `built` still false.
  auto started = run_on_thread_with_stack(kConfigurationStackBytes, [&] {
    try {
      context = build_app_context();
      built = true;
    } catch (...) {
    }
  });
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", started.error().message().c_str());
    return kStopExitCode;
  }
  if (!built) {
    std::fprintf(stderr, "the generated configuration failed during creation\n");
    return kStopExitCode;
  }

  auto* commands =
      new CommandContext(host_command_context(*state, shell.main_thread(), *workers, process_environment(),
                                              dialogs.dialogs, shell_window_control(shell)));
#if CVA_TEST_BUILD
  if (auto problem = apply_test_start_options(*commands, shell.args())) {
    std::fprintf(stderr, "%s\n", problem->c_str());
    return kStopExitCode;
  }
#endif
  shell.set_command_handler(call_permitted, [commands](CommandRequest& request) {
    // A false answer leaves the request untouched, so the test table can be tried with the same
    // one.
    if (invoke_handler(*commands, request)) return true;
#if CVA_TEST_BUILD
    if (invoke_handler(*commands, test_command_table(), request)) return true;
#endif
    return false;
  });

  // Dereferencing is valid here because `built` is set only after the context was assigned.
  auto result = shell.run(*context);
  if (!result) {
    std::fprintf(stderr, "error while running the %s app: %s\n", kProductName, result.error().c_str());
    return kStopExitCode;
  }
  return *result;
}

}  // namespace cva

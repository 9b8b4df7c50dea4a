#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/command_request.h"
#include "commands/main_thread.h"
#include "config/app_context.h"
#include "core/expected.h"
#include "startup/theme.h"

namespace cva {

// A window of the shell and its web view, as the host's own code sees it. Each call reports whether it took.
class WebViewWindow {
 public:
  virtual ~WebViewWindow() = default;
  virtual std::string_view label() const = 0;
  virtual bool unminimize() = 0;
  virtual bool show() = 0;
  virtual bool set_focus() = 0;
  virtual std::optional<Theme> theme() const = 0;
  virtual bool set_background_color(Rgba color) = 0;
  virtual bool set_view_background_color(Rgba color) = 0;
  virtual bool set_icon(const WindowIcon& icon) = 0;
};

struct ThemeChanged {
  Theme theme;
};
using WindowEvent = std::variant<ThemeChanged>;

class ShellPlugin;

// Runs the web content without the engine's sandbox, for a machine that cannot run it (no user namespaces): a
// test build's container, or a kiosk locked down by other means. Without it such a machine stops the start.
inline constexpr char kNoWebSandboxFlag[] = "--no-web-sandbox";

// The web-view application shell: plug-ins, hooks and the command handler are registered, then `run` builds
// the window "main" from the context and runs the event loop until that window closes.
class Shell {
 public:
  using SetupHook = std::function<void(Shell&)>;
  using WindowEventHandler = std::function<void(Shell&, WebViewWindow&, const WindowEvent&)>;
  // Consumes a permitted request and returns true, or returns false for a name it does not know.
  using CommandHandler = std::function<bool(CommandRequest&)>;
  // Whether a call may reach the handler: command, calling window's label, calling page's origin.
  using CallCheck = std::function<bool(std::string_view, std::string_view, std::string_view)>;

  explicit Shell(std::vector<std::string> args);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Plug-ins start, see the window and answer their commands in the order they were added.
  void add_plugin(std::shared_ptr<ShellPlugin> plugin);
  void on_setup(SetupHook hook);
  void on_window_event(WindowEventHandler handler);
  void set_command_handler(CallCheck check, CommandHandler handler);

  MainThread& main_thread();
  const std::vector<std::string>& args() const;
  WebViewWindow* window(std::string_view label);

  // The exit code when the loop ends or a second start handed over; the stop message when the shell cannot
  // be built.
  Expected<int, std::string> run(const AppContext& context);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cva

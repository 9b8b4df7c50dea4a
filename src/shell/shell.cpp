/*
 * Builds the application around one WebKit window and runs the GTK loop until that window closes.
 * The setters only store plug-ins, hooks and handlers in Impl; run then goes through a fixed
 * order: plug-ins, sandbox check, certificate, display, web context, schemes, window, page. A
 * page's request enters through the ipc scheme, which is given the stored permission check and a
 * route to dispatch. The routes look up the window and its delivery at call time, since both are
 * made after the schemes.
 */
#include "shell/shell.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "commands/worker_pool.h"
#include "os/web_sandbox_check.h"
#include "shell/app_scheme.h"
#include "shell/automation.h"
#include "shell/glib_main_thread.h"
#include "shell/ipc_scheme.h"
#include "shell/local_server_trust.h"
#include "shell/main_window.h"
#include "shell/page_delivery.h"
#include "shell/page_scripts.h"
#include "shell/plugin.h"
#include "shell/shell_commands.h"
#if CVA_TEST_BUILD
#include "shell/test_web_proxy.h"
#endif
#include "shell/web_context.h"

namespace cva {
namespace {

constexpr std::size_t kBodyReaderThreads = 8;

}  // namespace

struct Shell::Impl {
  // `main` is declared before shell_commands and so is already built when its reference is passed
  // on; swapping the two members would break that.
  explicit Impl(std::vector<std::string> arguments) : args(std::move(arguments)), shell_commands(main) {
    if (!has_flag(kNoWebSandboxFlag)) sandbox_check.emplace();
  }

  bool has_flag(std::string_view flag) const {
    return std::find(args.begin(), args.end(), flag) != args.end();
  }

  // Outside test builds the flag has no effect, so the command line cannot turn automation on.
  bool automation_requested() const {
#if CVA_TEST_BUILD
    return has_flag(kAutomationFlag);
#else
    return false;
#endif
  }

  // Offers the request to each answerer in turn and stops at the first that takes it: a plug-in
  // cannot replace a shell command, and the handler sees only names that nobody before it claimed.
  // False means that nobody answered, or that there is no window yet.
  bool dispatch(CommandRequest& request) {
    if (!window) return false;
    if (shell_commands.answer(request, *window)) return true;
    for (auto& plugin : plugins) {
      if (plugin->answer(request, *window)) return true;
    }
    return handler && handler(request);
  }

  std::vector<std::string> args;
  // Started with the shell, so that its trial overlaps the configuration's build.
  std::optional<WebSandboxCheck> sandbox_check;
  GlibMainThread main;
  // Reads and parses request bodies off the main thread.
  WorkerPool body_readers{kBodyReaderThreads};
  std::vector<std::shared_ptr<ShellPlugin>> plugins;
  SetupHook setup;
  WindowEventHandler window_event;
  // Handed to the ipc routes while run builds them, so set_command_handler belongs before run.
  CallCheck permits;
  CommandHandler handler;
  ShellCommands shell_commands;

  // The order of these members matters, because destruction runs backwards: delivery, window, ipc
  // scheme, app scheme, context, and only later the worker pool and main thread that the ipc
  // scheme was given.
  GObjectRef<WebKitWebContext> context;
  std::unique_ptr<AppScheme> app_scheme;
  std::unique_ptr<IpcScheme> ipc_scheme;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<PageDelivery> delivery;
#if CVA_TEST_BUILD
  std::unique_ptr<Automation> automation;
#endif
};

Shell::Shell(std::vector<std::string> args) : impl_(std::make_unique<Impl>(std::move(args))) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Shell::~Shell() = default;

void Shell::add_plugin(std::shared_ptr<ShellPlugin> plugin) {
  impl_->plugins.push_back(std::move(plugin));
}
void Shell::on_setup(SetupHook hook) {
  impl_->setup = std::move(hook);
}
void Shell::on_window_event(WindowEventHandler handler) {
  impl_->window_event = std::move(handler);
}
void Shell::set_command_handler(CallCheck check, CommandHandler handler) {
  impl_->permits = std::move(check);
  impl_->handler = std::move(handler);
}

MainThread& Shell::main_thread() {
  return impl_->main;
}
const std::vector<std::string>& Shell::args() const {
  return impl_->args;
}

// Null until run has made the window, and for any label but its own. The shell keeps ownership of
// what it returns.
WebViewWindow* Shell::window(std::string_view label) {
  return impl_->window && impl_->window->label() == label ? impl_->window.get() : nullptr;
}

Expected<int, std::string> Shell::run(const AppContext& context) {
  Impl& shell = *impl_;
  for (auto& plugin : shell.plugins) {
    // The first plug-in to hand over ends the start at once; those after it are not started, and
    // no display has been opened.
    if (plugin->start(*this) == StartVerdict::HandedOver) return 0;
  }
  // With the flag given there is no check object, and that same absence turns the sandbox off in
  // the web context below.
  const bool sandboxed = shell.sandbox_check.has_value();
  if (sandboxed) {
    if (auto missing = shell.sandbox_check->missing()) {
      return "the web content's sandbox cannot run: it needs " + *missing + "; start with " +
             kNoWebSandboxFlag + " to run the web content without it";
    }
  }
  // An error ends the start. Success may still hold no file, and then no certificate is read and
  // no server is given extra trust.
  auto local_server = local_server_certificate_file(shell.args);
  if (!local_server) return local_server.error();
  GObjectRef<GTlsCertificate> local_server_certificate;
  if (*local_server) {
    auto certificate = read_local_server_certificate(**local_server);
    if (!certificate) return certificate.error();
    local_server_certificate = std::move(*certificate);
  }
  // The window's class is the application identifier, as the desktop entries' StartupWMClass says.
  g_set_prgname(std::string(context.config.identifier).c_str());
  // Returns false where gtk_init would end the process, so the failure can travel back as the stop
  // message.
  if (!gtk_init_check(nullptr, nullptr)) return std::string("cannot open the display");

  shell.context = make_private_web_context(context.config.identifier, sandboxed);
  if (local_server_certificate) trust_local_server(shell.context.get(), local_server_certificate.get());
#if CVA_TEST_BUILD
  if (auto proxied = apply_test_web_proxy(shell.context.get(), shell.args); !proxied) return proxied.error();
#endif
  shell.app_scheme = std::make_unique<AppScheme>(context.assets);
  shell.app_scheme->register_on(shell.context.get());
  // Each route compares the calling view with the window's own, so a request from another view
  // gets an empty label and no delivery. The window test also covers the time before the window is
  // made.
  shell.ipc_scheme = std::make_unique<IpcScheme>(
      shell.main, shell.body_readers, IpcScheme::Routes{
                      .label_of = [&shell](WebKitWebView* view) -> std::string_view {
                        return shell.window && shell.window->web_view() == view ? shell.window->label() : "";
                      },
                      .delivery_of = [&shell](WebKitWebView* view) -> PageDelivery* {
                        return shell.window && shell.window->web_view() == view ? shell.delivery.get()
                                                                                : nullptr;
                      },
                      .permits = shell.permits,
                      .handle = [&shell](CommandRequest& request) { return shell.dispatch(request); },
                  });
  shell.ipc_scheme->register_on(shell.context.get());
  const bool automation = shell.automation_requested();
#if CVA_TEST_BUILD
  if (automation) {
    shell.automation = std::make_unique<Automation>(
        shell.context.get(),
        Automation::Hooks{.view = [&shell] { return shell.window ? shell.window->web_view() : nullptr; },
                          .close_window =
                              [&shell] {
                                if (shell.window) shell.window->close();
                              }});
  }
#endif

  auto scripts = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Added before the view exists, so that the first document already has the transport; embedded
  // frames are not given it.
  add_document_start_script(scripts.get(), transport_script(), ScriptFrames::TopOnly);
  shell.window = std::make_unique<MainWindow>(
      context.config.window, shell.context.get(), scripts.get(), automation, context.default_window_icon,
      MainWindow::Hooks{
          .closing =
              [&shell](MainWindow& window) {
                for (auto& plugin : shell.plugins) plugin->window_closing(window);
              },
          .closed = [] { gtk_main_quit(); },
          .theme_changed =
              [this, &shell](MainWindow& window, Theme theme) {
                if (shell.window_event) shell.window_event(*this, window, ThemeChanged{theme});
              },
      });
  // Needs the window's view, yet must exist before the page loads: otherwise it would miss the
  // first commit, and early requests would find a null delivery.
  shell.delivery = std::make_unique<PageDelivery>(shell.window->web_view());
#if CVA_TEST_BUILD
  if (shell.automation) shell.automation->watch_view(shell.window->web_view());
#endif
  // Nothing is loaded at this point, so a script that a plug-in adds here also runs in the first
  // document.
  for (auto& plugin : shell.plugins) plugin->window_created(*shell.window);
  if (shell.setup) shell.setup(*this);
  shell.window->load_page(context.config.window.page);
  shell.window->show();
  // Blocks until the window's closed hook quits the loop.
  gtk_main();
  return 0;
}

}  // namespace cva

/*
 * Gives window tests commands to read the window's state and to act on it: switch the dark theme,
 * trust the local server under a further host name, minimize, cancel dialogs. The certificate's
 * path is taken from the command line once at start, and the file is read each time a test extends
 * the trust. A known command is answered with one reply and returns true; another name returns
 * false and goes on to the next plug-in.
 */
#include "shell/test_window_commands.h"

#if CVA_TEST_BUILD

#include "commands/command_args.h"
#include "shell/local_server_trust.h"
#include "shell/main_window.h"
#include "shell/shell.h"

namespace cva {
namespace {

std::string view_background(WebKitWebView* view) {
  GdkRGBA color;
  webkit_web_view_get_background_color(view, &color);
  // Rounds a channel from the range 0 to 1 to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and
  // 1.0 gives 255.5, cut to 255.
  auto byte = [](double v) { return static_cast<std::uint8_t>(v * 255 + 0.5); };
  return css_hex({byte(color.red), byte(color.green), byte(color.blue), byte(color.alpha)});
}

// The dialogs open over the window, as the user would see them.
std::vector<GtkDialog*> open_dialogs() {
  std::vector<GtkDialog*> dialogs;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    // GTK lists hidden toplevels too, so a dialog that was built but is not shown has to be left
    // out.
    if (GTK_IS_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      dialogs.push_back(GTK_DIALOG(item->data));
  }
  // The list belongs to the caller but the widgets in it do not, so only the list is freed.
  g_list_free(toplevels);
  return dialogs;
}

bool minimized(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the widget is realized it has no GdkWindow, which counts as not minimized.
  return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ICONIFIED);
}

class TestWindowCommands final : public ShellPlugin {
 public:
  explicit TestWindowCommands(MainThread& main) : main_(main) {}

  StartVerdict start(Shell& shell) override {
    // An error or an absent flag leaves the path empty, and test_trust_local_server_for then
    // refuses. The error needs no report here, because Shell::run makes the same call and stops on
    // it.
    if (auto file = local_server_certificate_file(shell.args()); file && *file) local_server_file_ = **file;
    return StartVerdict::Continue;
  }

  bool answer(CommandRequest& request, MainWindow& window) override {
    if (request.name == "test_window_state") {
      int width = 0, height = 0, min_width = 0, min_height = 0;
      gtk_window_get_size(window.gtk_window(), &width, &height);
      // This is the size requested for the view, not its present size; GTK gives -1 for a side
      // that has no request.
      gtk_widget_get_size_request(GTK_WIDGET(window.web_view()), &min_width, &min_height);
      auto background = window.window_background();
      request.reply.send(CommandReply::json({
          {"title", gtk_window_get_title(window.gtk_window())},
          {"width", width},
          {"height", height},
          {"minWidth", min_width},
          {"minHeight", min_height},
          {"windowBackground", background ? css_hex(*background) : ""},
          {"viewBackground", view_background(window.web_view())},
          {"openDialogs", open_dialogs().size()},
          {"active", static_cast<bool>(gtk_window_is_active(window.gtk_window()))},
          {"minimized", minimized(window.gtk_window())},
          // Above 1 while a dialog spins a loop of its own around this answer.
          {"mainLoopDepth", g_main_depth()},
      }));
      return true;
    }
    if (request.name == "test_set_dark_theme") {
      ArgReader reader(request, main_);
      const bool dark = reader.boolean("dark");
      if (reader.failed()) {
        request.reply.send(CommandReply::failure(*reader.refusal()));
        return true;
      }
      // The settings object belongs to the screen, not to this window, so the change reaches the
      // application's other windows there and lasts until a test switches it back.
      g_object_set(gtk_widget_get_settings(GTK_WIDGET(window.gtk_window())),
                   "gtk-application-prefer-dark-theme", dark, nullptr);
      request.reply.send(CommandReply::json(nullptr));
      return true;
    }
    // The local server's certificate, trusted for one more host name: a company server made during the test
    // answers under a name of its own, which the test's proxy leads to the local server.
    if (request.name == "test_trust_local_server_for") {
      ArgReader reader(request, main_);
      const std::string host = reader.string("host");
      if (reader.failed()) {
        request.reply.send(CommandReply::failure(*reader.refusal()));
        return true;
      }
      auto certificate = read_local_server_certificate(local_server_file_);
      if (local_server_file_.empty() || !certificate) {
        request.reply.send(CommandReply::failure("the window trusts no local server"));
        return true;
      }
      // The exception covers this certificate and this host together, and it belongs to the web
      // context rather than to the view.
      webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(window.web_view()),
                                                        certificate->get(), host.c_str());
      request.reply.send(CommandReply::json(nullptr));
      return true;
    }
    if (request.name == "test_minimize") {
      gtk_window_iconify(window.gtk_window());
      request.reply.send(CommandReply::json(nullptr));
      return true;
    }
    if (request.name == "test_cancel_dialogs") {
      const auto dialogs = open_dialogs();
      for (GtkDialog* dialog : dialogs) gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
      // Counts the dialogs found open before any was cancelled: two open dialogs give 2, even if
      // none is left by now.
      request.reply.send(CommandReply::json(dialogs.size()));
      return true;
    }
    return false;
  }

 private:
  MainThread& main_;
  std::string local_server_file_;
};

}  // namespace

std::shared_ptr<ShellPlugin> test_window_commands_plugin(MainThread& main) {
  return std::make_shared<TestWindowCommands>(main);
}

}  // namespace cva

#endif

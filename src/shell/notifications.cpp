/*
 * Answers the page's notification commands and passes accepted texts to the desktop's notification
 * service over D-Bus. Permission questions get a fixed yes. For notify, the arguments are checked,
 * sending is started asynchronously and the page gets its reply at once, so a missing bus or a
 * failed call is never reported to it.
 */
#include "shell/notifications.h"

#include <gio/gio.h>

#include <filesystem>

#include "commands/command_args.h"
#include "config/app_config.h"
#include "os/environment.h"
#include "os/glib_handles.h"

namespace cva {
namespace {

// Both limits count bytes, not characters, and are inclusive: a title of 1024 bytes passes, one of
// 1025 is refused.
constexpr std::size_t kMaxTitleBytes = 1024;
constexpr std::size_t kMaxBodyBytes = 16 * 1024;
constexpr int kTimeoutMs = 5000;

// The session bus's address without autolaunching one: a desktop without a bus has no notification service.
std::optional<std::string> session_bus_address() {
  const auto env = process_environment();
  // An empty variable counts as unset and falls through to the runtime directory. With
  // XDG_RUNTIME_DIR=/run/user/1000 the result is unix:path=/run/user/1000/bus, provided that
  // socket exists.
  if (auto address = env("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) return address;
  if (auto runtime = env("XDG_RUNTIME_DIR");
      runtime && std::filesystem::exists(std::filesystem::path(*runtime) / "bus")) {
    return "unix:path=" + *runtime + "/bus";
  }
  return std::nullopt;
}

void send_notification(const std::string& title, const std::string& body) {
  auto address = session_bus_address();
  if (!address) return;
  // Owns copies of the texts, because the callback runs from the main loop after this function has
  // returned.
  struct Message {
    std::string title, body;
  };
  g_dbus_connection_new_for_address(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Takes ownership before anything else, so the message is freed on the early return as
        // well.
        std::unique_ptr<Message> message(static_cast<Message*>(data));
        auto bus =
            GObjectRef<GDBusConnection>::adopt(g_dbus_connection_new_for_address_finish(result, nullptr));
        if (!bus) return;
        // 0 replaces no earlier notification, the two null builders stand for empty actions and
        // hints, and -1 leaves the display time to the service. The variant is floating, and the
        // call below takes it over.
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", kProductName, 0u, "", message->title.c_str(),
                                             message->body.c_str(), nullptr, nullptr, -1);
        // No auto-start: without a running service the call simply fails, which is ignored.
        g_dbus_connection_call(bus.get(), "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                               "org.freedesktop.Notifications", "Notify", parameters, nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr, nullptr);
      },
      new Message{title, body});
}

class Notifications final : public ShellPlugin {
 public:
  explicit Notifications(MainThread& main) : main_(main) {}

  // Returns true once a reply has been sent, refusals included; false means the name isn't one of
  // these and the request is left untouched.
  bool answer(CommandRequest& request, MainWindow&) override {
    if (request.name == "plugin:notification|is_permission_granted") {
      request.reply.send(CommandReply::json(true));
    } else if (request.name == "plugin:notification|request_permission") {
      request.reply.send(CommandReply::json("granted"));
    } else if (request.name == "plugin:notification|notify") {
      ArgReader reader(request, main_);
      auto title = reader.string("title");
      auto body = reader.string("body");
      // Both arguments are read before this one check, so the values count only if the reader
      // reports no failure.
      if (reader.failed()) {
        request.reply.send(CommandReply::failure(*reader.refusal()));
      } else if (title.size() > kMaxTitleBytes || body.size() > kMaxBodyBytes) {
        request.reply.send(
            CommandReply::failure("notification too long for command plugin:notification|notify"));
      } else {
        send_notification(title, body);
        request.reply.send(CommandReply::json(nullptr));
      }
    } else {
      return false;
    }
    return true;
  }

 private:
  MainThread& main_;
};

}  // namespace

std::shared_ptr<ShellPlugin> notifications_plugin(MainThread& main) {
  return std::make_shared<Notifications>(main);
}

}  // namespace cva

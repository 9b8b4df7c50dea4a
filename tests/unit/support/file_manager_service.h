/*
 * Runs a private D-Bus daemon and answers file manager calls on it from a thread of its own. The
 * constructor starts the bus, registers the object, claims the name and only then starts the loop
 * thread. Each call is stored under the mutex before it is answered, and the test reads a copy.
 */
#pragma once

#include <gio/gio.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace cva::test {

inline constexpr char kFileManagerInterfaceXml[] =
    "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
    "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
    "</method></interface></node>";

// A file manager on a private session bus that records what it is asked to show.
class FileManagerService {
 public:
  struct Call {
    std::vector<std::string> uris;
    std::string startup_id;
  };

  FileManagerService() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);  // also points this process's session bus at it
    // A separate context keeps the calls off the default one, which the test may be running or
    // blocking itself.
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // The message bus flag makes GIO send the Hello that a bus daemon expects first; without it
    // the name request below would not be served.
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection_ = g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus_), flags, nullptr,
                                                         nullptr, nullptr);
    node_ = g_dbus_node_info_new_for_xml(kFileManagerInterfaceXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FileManagerService::on_method_call, nullptr, nullptr, {}};
    // Calls are dispatched in the context that is the thread's default while registering.
    g_main_context_push_thread_default(context_);
    g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1", node_->interfaces[0],
                                      &vtable, this, nullptr, nullptr);
    g_main_context_pop_thread_default(context_);
    // The name is requested before the constructor returns, so clients can address it at once;
    // calls that arrive before the loop runs wait in the context.
    GVariant* owned = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    loop_thread_ = std::thread([this] { g_main_loop_run(loop_); });
  }

  ~FileManagerService() {
    // After the join no handler can touch this object, so the rest can be released; the bus goes
    // down last, once its client has closed.
    g_main_loop_quit(loop_);
    loop_thread_.join();
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    g_dbus_node_info_unref(node_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  std::vector<Call> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    const gchar** uris = nullptr;
    const gchar* startup_id = nullptr;
    // "^a&s" allocates only the array, while the strings still belong to `parameters`; so the
    // array alone is freed, and Call keeps copies of the texts.
    g_variant_get(parameters, "(^a&s&s)", &uris, &startup_id);
    Call call{{}, startup_id};
    for (const gchar** uri = uris; *uri; ++uri) call.uris.emplace_back(*uri);
    g_free(uris);
    {
      // Stored before the reply goes out, so a client that has its reply can already find the call
      // in calls().
      auto* service = static_cast<FileManagerService*>(self);
      std::lock_guard lock(service->mutex_);
      service->calls_.push_back(std::move(call));
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GTestDBus* bus_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  std::thread loop_thread_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};

// Whether a private session bus can be started here.
inline bool can_run_private_bus() {
  // The daemon is only looked up, not started; g_free accepts the null of a failed search.
  gchar* daemon = g_find_program_in_path("dbus-daemon");
  const bool found = daemon != nullptr;
  g_free(daemon);
  return found;
}

}  // namespace cva::test

/*
 * Shows a file in the desktop's file manager through a call on the session bus, and falls back to
 * opening its folder when that fails. Each request makes its own connection, waits for one reply
 * and closes the connection again. The helpers report failure as false, and `show_item` turns it
 * into an error once both ways have failed.
 */
#include "os/file_manager.h"

#include <gio/gio.h>

#include "os/glib_handles.h"
#include "os/opener.h"

namespace cva {
namespace {

constexpr int kCallTimeoutMs = 10'000;

using OwnedVariant = GPtr<GVariant, g_variant_unref>;

// A connection of our own rather than the shared one, so closing it here touches no one else's traffic.
GObjectRef<GDBusConnection> open_session_bus() {
  GOwnedString address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!address.get()) return {};
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return GObjectRef<GDBusConnection>::adopt(
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, nullptr));
}

bool select_in_file_manager(const std::filesystem::path& file) {
  const auto uri = file_uri(file);
  auto bus = open_session_bus();
  if (!uri || !bus) return false;
  const gchar* uris[] = {uri->c_str(), nullptr};
  // The call takes over the floating reference of the arguments, so only the reply needs an owner.
  // An error or a timeout gives a null reply.
  OwnedVariant reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), G_VARIANT_TYPE("()"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return reply != nullptr;
}

bool open_folder(const std::filesystem::path& folder) {
  const auto uri = file_uri(folder);
  return uri && open_with_default_program(*uri);
}

class DesktopFileManager final : public FileManager {
 public:
  Result<void> show_item(const std::filesystem::path& file) override {
    // The folder is opened only if the selection failed.
    if (select_in_file_manager(file) || open_folder(file.parent_path())) return {};
    return AppError::io();
  }
};

}  // namespace

std::shared_ptr<FileManager> desktop_file_manager() {
  return std::make_shared<DesktopFileManager>();
}

}  // namespace cva

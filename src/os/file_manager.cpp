#include "os/file_manager.h"

#include <gio/gio.h>

namespace cva {
namespace {

constexpr int kCallTimeoutMs = 10'000;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFreeText {
  void operator()(gchar* text) const { g_free(text); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using OwnedConnection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using OwnedText = std::unique_ptr<gchar, GFreeText>;
using OwnedVariant = std::unique_ptr<GVariant, GVariantUnref>;

OwnedText file_uri(const std::filesystem::path& path) {
  return OwnedText(g_filename_to_uri(path.c_str(), nullptr, nullptr));
}

// A connection of our own rather than the shared one, so closing it here touches no one else's traffic.
OwnedConnection open_session_bus() {
  OwnedText address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!address) return nullptr;
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  return OwnedConnection(
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, nullptr));
}

bool select_in_file_manager(const std::filesystem::path& file) {
  OwnedText uri = file_uri(file);
  OwnedConnection bus = open_session_bus();
  if (!uri || !bus) return false;
  const gchar* uris[] = {uri.get(), nullptr};
  OwnedVariant reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), G_VARIANT_TYPE("()"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return reply != nullptr;
}

bool open_folder(const std::filesystem::path& folder) {
  OwnedText uri = file_uri(folder);
  if (!uri) return false;
  return g_app_info_launch_default_for_uri(uri.get(), nullptr, nullptr);
}

class DesktopFileManager final : public FileManager {
 public:
  Result<void> show_item(const std::filesystem::path& file) override {
    if (select_in_file_manager(file) || open_folder(file.parent_path())) return {};
    return AppError::io();
  }
};

}  // namespace

std::shared_ptr<FileManager> desktop_file_manager() {
  return std::make_shared<DesktopFileManager>();
}

}  // namespace cva

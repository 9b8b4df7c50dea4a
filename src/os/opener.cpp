#include "os/opener.h"

#include <gio/gio.h>

#include "os/glib_handles.h"

namespace cva {

std::optional<std::string> file_uri(const std::filesystem::path& path) {
  GOwnedString uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri.get()) return std::nullopt;
  return std::string(uri.get());
}

bool open_with_default_program(const std::string& uri) {
  return g_app_info_launch_default_for_uri(uri.c_str(), nullptr, nullptr);
}

}  // namespace cva

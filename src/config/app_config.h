#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/util.h"

namespace cva {

inline constexpr char kProductName[] = "Corvane AI";
inline constexpr char kAppVersion[] = CVA_VERSION;
// The shell names its per-user folders after it: the window-state file and the web view's data.
inline constexpr char kAppIdentifier[] = "org.halvreth.corvaneai";

struct PackageFacts {
  std::string_view name = kProductName;
  std::string_view version = kAppVersion;
  std::string_view authors = "Halvreth";
  std::string_view description = "Corvane AI desktop app by Halvreth";
  std::string_view package_name = "corvane-ai";
};

// The one window, created at start. Sizes are the inner (content) size in logical pixels.
struct WindowSettings {
  std::string_view label = "main";
  std::string_view page = "index.html";
  std::string_view title = kProductName;
  int width = 1440;
  int height = 900;
  int min_width = 1366;
  int min_height = 768;
  bool centered = true;
  // Dropped files reach the page as document drag events, which it cancels; the view never opens them.
  bool drag_drop = false;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  // Standard base64 of a minisign public key file (comment line, key line).
  std::string pubkey;
  std::string windows_install_mode;
};

inline constexpr char kPageOrigin[] = "app://localhost";

// Whether the view may show `uri`: the page's own addresses, and the blank and blob documents its frames use.
// Everything else, a dropped file included, is never loaded.
bool is_page_address(std::string_view uri);

// The default window icon, as straight RGBA rows.
struct WindowIcon {
  int width = 0;
  int height = 0;
  Bytes rgba;
};

struct AppConfig {
  std::string_view product_name = kProductName;
  std::string_view version = kAppVersion;
  std::string_view identifier = kAppIdentifier;
  WindowSettings window;
  UpdaterSettings updater;
};

// The updater's feed and release key. Both are the maker's: the key here is a placeholder of the right form,
// to be replaced by the maker's release key, and the feed's host is the maker's site.
UpdaterSettings updater_settings();

}  // namespace cva

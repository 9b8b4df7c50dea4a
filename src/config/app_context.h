#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "config/app_config.h"
#include "config/asset_store_serve.h"

namespace cva {

// Answers a request path of the page's origin (without query or fragment); nothing when there is no page.
using PageSource = std::function<std::optional<ServedAsset>(std::string_view request_path)>;

// Everything the shell is built from, read-only for the life of the process.
struct AppContext {
  AppConfig config;
  PageSource assets;
  std::optional<WindowIcon> default_window_icon;
  PackageFacts package;
};

// Builds the context with the embedded page; called once, on the configuration thread.
AppContext build_app_context();

}  // namespace cva

/*
 * Gathers the updater settings, a page source over the embedded store and the decoded window icon
 * into one context.
 */
#include "config/app_context.h"

#include "config/asset_store_embedded.h"
#include "config/window_icon.h"

namespace cva {

AppContext build_app_context() {
  AppContext context;
  context.config.updater = updater_settings();
  context.assets = [](std::string_view path) { return resolve_asset(embedded_assets(), path); };
  context.default_window_icon = decode_window_icon(default_window_icon_png());
  return context;
}

}  // namespace cva

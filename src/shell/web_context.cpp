/*
 * Creates the web context with data and cache folders named after the identifier, sets the sandbox
 * switch and registers the application and ipc schemes.
 */
#include "shell/web_context.h"

#include <filesystem>
#include <string>

#include "os/environment.h"
#include "os/known_folders.h"
#include "shell/app_scheme.h"
#include "shell/ipc_scheme.h"

namespace cva {

GObjectRef<WebKitWebContext> make_private_web_context(std::string_view identifier, bool sandboxed) {
  // Where the folder lookup yields nothing, GLib's user data directory takes its place; the
  // identifier is appended in either case.
  const auto data = known_folder_path(KnownFolder::LocalAppData, process_environment())
                        .value_or(std::filesystem::path(g_get_user_data_dir())) /
                    identifier;
  const auto cache = std::filesystem::path(g_get_user_cache_dir()) / identifier;
  auto manager = GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  auto context =
      GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // Before any view exists: the engine fixes it when it starts its first web process.
  webkit_web_context_set_sandbox_enabled(context.get(), sandboxed);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Secure keeps the engine from treating these schemes as insecure content; CORS-enabled lets
  // cross-origin requests to them go ahead under the CORS rules.
  for (const char* scheme : {kAppScheme, kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  return context;
}

}  // namespace cva

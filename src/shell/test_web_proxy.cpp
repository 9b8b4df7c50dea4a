/*
 * Sends the web context's traffic through the proxy named on the command line, in test builds
 * only. Without the flag the context keeps its settings and the call succeeds; a refused flag
 * returns its error.
 */
#include "shell/test_web_proxy.h"

#if CVA_TEST_BUILD

#include "core/start_flag.h"

namespace cva {

Expected<void, std::string> apply_test_web_proxy(WebKitWebContext* context,
                                                 const std::vector<std::string>& args) {
  auto proxy = single_flag_value(args, kTestWebProxyFlag, "the proxy's address");
  if (!proxy) return proxy.error();
  if (!*proxy) return {};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new((*proxy)->c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  // The data manager keeps a copy of its own.
  webkit_network_proxy_settings_free(settings);
  return {};
}

}  // namespace cva

#endif

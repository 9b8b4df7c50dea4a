#include "shell/test_web_proxy.h"

#if CVA_TEST_BUILD

#include <optional>
#include <string_view>

namespace cva {

Expected<void, std::string> apply_test_web_proxy(WebKitWebContext* context,
                                                 const std::vector<std::string>& args) {
  constexpr std::string_view flag = kTestWebProxyFlag;
  std::optional<std::string> proxy;
  for (const auto& arg : args) {
    if (arg.compare(0, flag.size(), flag) != 0) continue;
    if (proxy) return Unexpected{std::string(flag) + " may be given once"};
    proxy = arg.substr(flag.size());
    if (proxy->empty()) return Unexpected{std::string(flag) + " needs the proxy's address after the ="};
  }
  if (!proxy) return {};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy->c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                         WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
  webkit_network_proxy_settings_free(settings);
  return {};
}

}  // namespace cva

#endif

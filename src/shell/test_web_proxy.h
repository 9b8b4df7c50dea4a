#pragma once

#if CVA_TEST_BUILD

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/expected.h"

namespace cva {

// Test builds only: the web view reaches every host through the HTTP proxy the flag names, so the end-to-end
// suite can lead a company server's own host name (a fresh cloud project) to the local stand-in.
inline constexpr char kTestWebProxyFlag[] = "--test-web-proxy=";

// Sets the proxy when the flag is given; the reason when it is empty or repeated.
Expected<void, std::string> apply_test_web_proxy(WebKitWebContext* context,
                                                 const std::vector<std::string>& args);

}  // namespace cva

#endif

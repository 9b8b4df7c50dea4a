#pragma once

#include <curl/curl.h>

namespace cva {

// libcurl set up once for the process; false when it cannot be.
bool curl_library_ready();

// For CURLOPT_SSL_CTX_FUNCTION: the TLS library writes session keys wherever an environment variable says, and
// the host's exchanges carry tokens and keys, so none is ever written.
CURLcode curl_ssl_without_key_log(CURL* handle, void* ssl_ctx, void* user);

}  // namespace cva

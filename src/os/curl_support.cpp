/*
 * Sets up libcurl and keeps TLS session keys unlogged.
 */
#include "os/curl_support.h"

#include <openssl/ssl.h>

namespace cva {

bool curl_library_ready() {
  // One attempt, even with several threads; its failure is kept.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

CURLcode curl_ssl_without_key_log(CURL*, void* ssl_ctx, void*) {
  SSL_CTX_set_keylog_callback(static_cast<SSL_CTX*>(ssl_ctx), nullptr);
  return CURLE_OK;
}

}  // namespace cva

#pragma once

#include <webkit2/webkit2.h>

#include "config/app_context.h"

namespace cva {

inline constexpr char kAppScheme[] = "app";

// Serves the page's files at app://localhost/, each HTML page with its Content-Security-Policy header.
class AppScheme {
 public:
  explicit AppScheme(PageSource source) : source_(std::move(source)) {}
  void register_on(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);

  PageSource source_;
};

}  // namespace cva

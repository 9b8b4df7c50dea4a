#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/asset_store.h"
#include "core/util.h"

namespace cva {

// One answer of the `app` scheme.
struct ServedAsset {
  std::string_view path;  // the store path that answered; lives as long as the store
  Bytes bytes;
  std::string_view content_type;
  // Set for HTML answers: the policy to send as the Content-Security-Policy header.
  std::optional<std::string> content_security_policy;
};

// Answers a request path (without query or fragment) of the page's origin. Tries the path, then the path +
// ".html", then the path + "/index.html", then "/index.html", so any address that names no file shows the
// single-page application. Nothing when not even "/index.html" is stored or the found stream does not decode.
std::optional<ServedAsset> resolve_asset(const AssetStore& store, std::string_view request_path);

// The content type for a store path, by its extension (any letter case); "application/octet-stream" when
// unknown.
std::string_view content_type_for_path(std::string_view path);

}  // namespace cva

/*
 * Answers page requests from the asset store: it picks an entry through a chain of fallbacks,
 * decompresses it and takes the content type from the path of the entry found, not from the
 * request. An HTML answer also gets a policy built for that same entry, so the hashes belong to
 * the page really sent.
 */
#include "config/asset_store_serve.h"

#include <algorithm>
#include <cctype>

#include "config/content_security_policy.h"

namespace cva {

namespace {

constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

struct ExtensionType {
  std::string_view extension;
  std::string_view content_type;
};

// The dot is part of each extension, so ".mjs" does not match ".js" and no row hides another.
constexpr ExtensionType kContentTypes[] = {
    {".html", kHtmlType},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".wasm", "application/wasm"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".woff", "font/woff"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
};

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      // The casts are needed because std::tolower is undefined for negative values
                      // other than EOF.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

const AssetEntry* find_with_fallbacks(const AssetStore& store, std::string_view request_path) {
  if (const AssetEntry* entry = store.find(request_path)) return entry;
  std::string candidate(request_path);
  const std::size_t base_length = candidate.size();
  for (std::string_view suffix : {std::string_view(".html"), std::string_view("/index.html")}) {
    // Drops the suffix of the previous try: for "/help" the second round must build
    // "/help/index.html", not "/help.html/index.html".
    candidate.resize(base_length);
    candidate += suffix;
    if (const AssetEntry* entry = store.find(candidate)) return entry;
  }
  return store.find("/index.html");
}

}  // namespace

std::string_view content_type_for_path(std::string_view path) {
  for (const ExtensionType& known : kContentTypes) {
    if (ends_with_ignoring_case(path, known.extension)) return known.content_type;
  }
  return "application/octet-stream";
}

std::optional<ServedAsset> resolve_asset(const AssetStore& store, std::string_view request_path) {
  const AssetEntry* entry = find_with_fallbacks(store, request_path);
  if (!entry) return std::nullopt;
  std::optional<Bytes> bytes = store.plain_bytes(*entry);
  // The fallbacks are not tried again when the chosen entry fails to decode.
  if (!bytes) return std::nullopt;
  ServedAsset served{entry->path, std::move(*bytes), content_type_for_path(entry->path), std::nullopt};
  if (served.content_type == kHtmlType)
    served.content_security_policy = content_security_policy(store, entry->path);
  return served;
}

}  // namespace cva

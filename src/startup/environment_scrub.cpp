#include "startup/environment_scrub.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace cva {
namespace {

constexpr std::string_view kWebView2Prefix = "WEBVIEW2_";
// WebKitGTK opens a remote inspector on a socket or port, or runs its web processes unconfined, when these are
// set.
constexpr std::array<std::string_view, 3> kWebKitVariables = {
    "WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"};

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool is_scrubbed_variable(std::string_view name) {
  for (auto variable : kWebKitVariables) {
    if (name == variable) return true;
  }
  if (name.size() <= kWebView2Prefix.size()) return false;
  for (std::size_t i = 0; i < kWebView2Prefix.size(); ++i) {
    if (ascii_upper(name[i]) != kWebView2Prefix[i]) return false;
  }
  return true;
}

std::optional<std::string> next_webview2_variable(char** environment, std::size_t* cursor) {
  if (!environment) return std::nullopt;
  for (; environment[*cursor]; ++*cursor) {
    const char* entry = environment[*cursor];
    const char* equals = std::strchr(entry, '=');
    std::string_view name(entry, equals ? static_cast<std::size_t>(equals - entry) : std::strlen(entry));
    if (is_scrubbed_variable(name)) {
      ++*cursor;
      return std::string(name);
    }
  }
  return std::nullopt;
}

Expected<void, std::string> scrub_webview2_environment() {
  // Names are collected first: removing entries while walking `environ` would skip some.
  std::vector<std::string> selected;
  std::size_t cursor = 0;
  while (auto name = next_webview2_variable(environ, &cursor)) selected.push_back(std::move(*name));
  for (const auto& name : selected) {
    if (::unsetenv(name.c_str()) != 0) {
      return "failed to remove environment variable `" + name + "`: " + std::strerror(errno);
    }
  }
  return {};
}

}  // namespace cva

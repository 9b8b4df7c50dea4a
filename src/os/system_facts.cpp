#include "os/system_facts.h"

#include <unistd.h>

#include <limits.h>

#include <map>

#include "core/file_io.h"

namespace cva {
namespace {

constexpr std::size_t kMaxOsReleaseBytes = 64 * 1024;

// One assignment's value: the os-release shell-like quoting ("…" with backslash escapes, '…' taken as it
// stands) or a bare word.
std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    std::string out;
    const std::string_view inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
      out += inner[i];
    }
    return out;
  }
  return std::string(value);
}

}  // namespace

std::optional<std::string> os_release_name(std::string_view text) {
  std::map<std::string, std::string, std::less<>> values;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) continue;
    values[std::string(line.substr(0, equals))] = unquote(line.substr(equals + 1));
  }
  auto value = [&](std::string_view key) -> std::string {
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
  };
  if (!value("PRETTY_NAME").empty()) return value("PRETTY_NAME");
  if (value("NAME").empty()) return std::nullopt;
  return value("VERSION_ID").empty() ? value("NAME") : value("NAME") + " " + value("VERSION_ID");
}

std::optional<std::string> read_os_release_name() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    auto bytes = read_file_limited(path, kMaxOsReleaseBytes);
    if (!bytes || !*bytes) continue;
    return os_release_name(std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
  }
  return std::nullopt;
}

std::optional<std::string> host_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer) != 0) return std::nullopt;
  buffer[HOST_NAME_MAX] = '\0';
  return std::string(buffer);
}

}  // namespace cva

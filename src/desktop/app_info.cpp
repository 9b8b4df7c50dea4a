#include "desktop/app_info.h"

#include <algorithm>

#include "config/app_config.h"
#include "core/unicode_text.h"
#include "os/system_facts.h"

namespace cva {
namespace {

constexpr std::size_t kMaxOsVersionChars = 128;
constexpr std::size_t kMaxDeviceNameUnits = 64;
constexpr char kUnknownOs[] = "Linux";
constexpr char kUnknownDevice[] = "Linux PC";
constexpr std::string_view kProgramRoots[] = {"/usr", "/opt", "/snap"};

std::u32string cleaned(std::string_view text) {
  std::u32string chars = decode_utf8_lossy(text);
  std::erase_if(chars, is_control_char);
  trim_white_space(chars);
  return chars;
}

}  // namespace

void to_json(Json& json, const AppInfo& info) {
  json = Json::object();
  json["version"] = info.version;
  json["osVersion"] = info.os_version;
  json["deviceName"] = info.device_name;
  json["installKind"] = info.install_kind;
}

std::string os_version_text(const std::optional<std::string>& os_release_name) {
  std::u32string chars = cleaned(os_release_name.value_or(""));
  if (chars.size() > kMaxOsVersionChars) chars.resize(kMaxOsVersionChars);
  trim_white_space(chars);
  return chars.empty() ? kUnknownOs : encode_utf8(chars);
}

std::string device_name_text(const std::optional<std::string>& host, const std::optional<std::string>& env_name) {
  const std::optional<std::string>& source = host && is_valid_utf8(*host) ? host : env_name;
  std::u32string name;
  if (source && is_valid_utf8(*source)) {
    std::size_t units = 0;
    for (char32_t c : cleaned(*source)) {
      const std::size_t width = c > 0xFFFF ? 2 : 1;
      if (units + width > kMaxDeviceNameUnits) break;
      units += width;
      name.push_back(c);
    }
  }
  return name.empty() ? kUnknownDevice : encode_utf8(name);
}

bool is_installed_per_machine(const std::optional<std::filesystem::path>& executable) {
  if (!executable) return true;
  const std::filesystem::path path = executable->lexically_normal();
  return std::any_of(std::begin(kProgramRoots), std::end(kProgramRoots), [&](std::string_view root_text) {
    const std::filesystem::path root(root_text);
    auto [end, rest] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return end == root.end() && rest != path.end();
  });
}

Result<AppInfo> app_info(CommandContext& ctx, const NoArgs&) {
  return AppInfo{
      .version = std::string(kAppVersion),
      .os_version = os_version_text(read_os_release_name()),
      .device_name = device_name_text(host_name(), ctx.env("HOSTNAME")),
      .install_kind = is_installed_per_machine(ctx.executable_path()) ? kInstallPerMachine : kInstallPerUser,
  };
}

}  // namespace cva

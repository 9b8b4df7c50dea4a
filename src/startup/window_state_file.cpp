#include "startup/window_state_file.h"

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "os/known_folders.h"

namespace cva {
namespace {

using Json = nlohmann::json;

// Beyond what any screen arrangement gives; larger numbers come from a damaged file.
constexpr int kMaxExtent = 32767;
constexpr int kMinCoordinate = -32768;

std::optional<int> int_in(const Json& entry, const char* key, int low, int high) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  const auto value = it->get<std::int64_t>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<std::filesystem::path> window_state_path(const EnvLookup& env) {
  auto settings = known_folder_path(KnownFolder::RoamingAppData, env);
  if (!settings) return std::nullopt;
  return *settings / kAppIdentifier / kWindowStateFileName;
}

std::optional<WindowPlacement> parse_window_state(std::string_view text, std::string_view label) {
  const Json root = Json::parse(text, nullptr, false);
  if (!root.is_object()) return std::nullopt;
  auto entry = root.find(label);
  if (entry == root.end() || !entry->is_object()) return std::nullopt;
  auto width = int_in(*entry, "width", 1, kMaxExtent);
  auto height = int_in(*entry, "height", 1, kMaxExtent);
  auto maximized = entry->find("maximized");
  if (!width || !height || maximized == entry->end() || !maximized->is_boolean()) return std::nullopt;
  WindowPlacement placement{*width, *height, std::nullopt, std::nullopt, maximized->get<bool>()};
  auto x = int_in(*entry, "x", kMinCoordinate, kMaxExtent);
  auto y = int_in(*entry, "y", kMinCoordinate, kMaxExtent);
  if (x && y) {
    placement.x = x;
    placement.y = y;
  }
  return placement;
}

std::string window_state_text(std::string_view label, const WindowPlacement& placement) {
  Json entry = {{"width", placement.width}, {"height", placement.height}, {"maximized", placement.maximized}};
  if (placement.x && placement.y) {
    entry["x"] = *placement.x;
    entry["y"] = *placement.y;
  }
  return Json{{std::string(label), entry}}.dump();
}

}  // namespace cva

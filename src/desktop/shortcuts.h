#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "commands/commands.h"

namespace cva {

inline constexpr char kBrandingFolderName[] = "branding";

struct SyncShortcutsArgs {
  std::string name;
  std::string png_b64;
  static SyncShortcutsArgs read(ArgReader& args) { return {args.string("name"), args.string("pngB64")}; }
};

// Where the launchers go and what they start.
struct ShortcutTargets {
  std::vector<std::filesystem::path> locations;  // the Desktop, then the application menu's folder
  std::filesystem::path product_folder;          // per user
  std::filesystem::path executable;
  std::string app_identifier;
};

// "IO" when a location or the executable's path is unknown; the product folder lookup's own error.
Result<ShortcutTargets> shortcut_targets(const CommandContext& ctx);

// The launcher of a display name in a location; the file name carries the application identifier, so it
// never replaces or shadows another program's launcher.
std::filesystem::path shortcut_link_path(const std::filesystem::path& location, std::string_view app_identifier,
                                         std::string_view display_name);

// The icon's file name for the branding PNG as received: "app-" + 8 hex digits of its SHA-256 + ".ico".
std::string shortcut_icon_file_name(std::span<const std::uint8_t> png);

// Deletes the other "app-" + 8 hex + ".ico" (and ".png", the launchers' copy) files of the folder; errors are
// ignored.
void remove_stale_icons(const std::filesystem::path& folder, std::string_view current_icon);

// Writes the branded icon and one launcher per location for the display name, removes the launchers that
// earlier names left behind and records the names in "shortcuts.json".
Result<void> sync_shortcuts(CommandContext& ctx, const SyncShortcutsArgs& args);

}  // namespace cva

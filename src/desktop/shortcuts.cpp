/*
 * Writes the application's launchers and their images, and clears away those of earlier names.
 * sync_shortcuts checks the input, stores the display name in the shared state, finds the folders
 * and hands over to write_shortcuts. That works in a fixed order: images, launchers that point to
 * them, old launchers, the record, and stale images last. The record of names links one run to the
 * next, as it tells which old launchers to look for.
 */
#include "desktop/shortcuts.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "core/file_io.h"
#include "desktop/branding_image.h"
#include "desktop/icon_file.h"
#include "desktop/shortcut_name.h"
#include "config/app_config.h"
#include "desktop/shortcut_record.h"
#include "os/desktop_entry.h"
#include "os/known_folders.h"

namespace cva {
namespace {

constexpr std::uint32_t kShortcutSquareEdge = 512;
constexpr std::size_t kMaxEntryBytes = 64 * 1024;
constexpr std::string_view kIconPrefix = "app-";
constexpr std::string_view kIconSuffix = ".ico";
// The desktop's image loader reads no PNG-compressed icon images, so the launchers show a PNG of the same art.
constexpr std::string_view kLauncherImageSuffix = ".png";
constexpr std::uint32_t kLauncherImageEdge = 256;
constexpr std::size_t kIconHexDigits = 8;

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Needs a name that ends in the icon suffix: "app-0a1b2c3d.ico" gives "app-0a1b2c3d.png".
std::string launcher_image_name(std::string_view icon_name) {
  return std::string(icon_name.substr(0, icon_name.size() - kIconSuffix.size())) + std::string(kLauncherImageSuffix);
}

// Matches only the form this code writes, so that the cleanup leaves other files in the folder
// alone. One length test serves both suffixes because each has four characters.
bool is_icon_file_name(std::string_view name) {
  if (name.size() != kIconPrefix.size() + kIconHexDigits + kIconSuffix.size() || !name.starts_with(kIconPrefix) ||
      !(name.ends_with(kIconSuffix) || name.ends_with(kLauncherImageSuffix))) {
    return false;
  }
  const std::string_view digits = name.substr(kIconPrefix.size(), kIconHexDigits);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The desktop starts a launcher on the Desktop only when its owner may execute it.
Result<void> write_launcher(const std::filesystem::path& path, const DesktopEntry& entry) {
  auto text = desktop_entry_text(entry);
  if (!text) return AppError::io();
  if (!write_file_atomically(path, as_bytes(*text))) return AppError::io();
  // Comes after the write, since it acts on the file now standing at the path; it also takes away
  // access for group and others.
  if (::chmod(path.c_str(), 0700) != 0) return AppError::io();
  return {};
}

// Only Stuck keeps the old name in the record for another attempt; the other three let it go.
enum class OldLauncher { Absent, Foreign, Removed, Stuck };

// An earlier name's launcher is removed only when it starts a program of the same file name as this one.
OldLauncher remove_old_launcher(const std::filesystem::path& path, const std::filesystem::path& executable) {
  std::error_code error;
  // Looks at the path itself without following a link, so a symbolic link counts as Foreign and
  // stays. So does a path whose status cannot be read.
  const auto type = std::filesystem::symlink_status(path, error).type();
  if (type == std::filesystem::file_type::not_found) return OldLauncher::Absent;
  if (type != std::filesystem::file_type::regular) return OldLauncher::Foreign;
  auto bytes = read_file_limited(path, kMaxEntryBytes);
  if (!bytes || !*bytes) return OldLauncher::Foreign;
  auto program = desktop_entry_program(
      std::string_view(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size()));
  if (!program || !equal_ignoring_ascii_case(program->filename().string(), executable.filename().string())) {
    return OldLauncher::Foreign;
  }
  return remove_file_if_exists(path) ? OldLauncher::Removed : OldLauncher::Stuck;
}

// Steps on the blocking side: the icon, the launchers, the old names, the record.
Result<void> write_shortcuts(const ShortcutTargets& targets, const std::string& name, const Bytes& png) {
  auto image = decode_branding_png(png);
  if (!image) return image.error();
  const BrandingImage square = square_and_limit_image(*image, kShortcutSquareEdge);
  auto icon = encode_shortcut_icon(square);
  // Never enlarges: a square of 512 is shown at 256, one of 100 stays at 100. Both encodings
  // finish before the first file is written, so a failed one leaves the disk unchanged.
  auto launcher_image = encode_png(resize_square(square, std::min(square.width, kLauncherImageEdge)));
  if (!icon || !launcher_image) return AppError::internal();
  const std::filesystem::path branding = targets.product_folder / kBrandingFolderName;
  const std::string icon_name = shortcut_icon_file_name(png);
  const std::string image_name = launcher_image_name(icon_name);
  // Written before the launchers, which would otherwise name an image that does not exist yet.
  if (!write_file_atomically(branding / icon_name, *icon) ||
      !write_file_atomically(branding / image_name, *launcher_image)) {
    return AppError::io();
  }

  const std::filesystem::path working_folder =
      targets.executable.has_parent_path() ? targets.executable.parent_path() : targets.executable;
  const DesktopEntry entry{name, targets.executable, working_folder, branding / image_name, targets.app_identifier};
  for (const auto& location : targets.locations) {
    if (!create_private_directories(location)) return AppError::io();
    auto written = write_launcher(shortcut_link_path(location, targets.app_identifier, name), entry);
    if (!written) return written.error();
  }

  // The record is replaced only after the launchers are in place; an earlier failure leaves the
  // old list for the next run.
  const std::filesystem::path record = targets.product_folder / kShortcutRecordFileName;
  std::vector<std::string> names = {name};
  for (const auto& old : read_shortcut_record(record)) {
    // `names` holds the current name and those that could not be removed, so a repeated entry of
    // either kind is skipped.
    if (old == name || std::find(names.begin(), names.end(), old) != names.end()) continue;
    for (const auto& location : targets.locations) {
      // A name that differs only in case is another file here, unless the folder ignores case.
      const auto old_path = shortcut_link_path(location, targets.app_identifier, old);
      std::error_code error;
      // When both paths lead to one file, removing the old one would delete the launcher just
      // written. If the old path does not exist, this is false and the removal below reports
      // Absent.
      if (std::filesystem::equivalent(old_path, shortcut_link_path(location, targets.app_identifier, name), error)) {
        continue;
      }
      const auto outcome = remove_old_launcher(old_path, targets.executable);
      if (outcome == OldLauncher::Stuck) {
        // The name is kept once, however many folders hold it, and the remaining folders wait for
        // the next run. The limit of 32 includes the current name.
        if (names.size() < kMaxShortcutNames) names.push_back(old);
        break;
      }
    }
  }
  auto saved = write_shortcut_record(record, names);
  if (!saved) return saved.error();
  // A launcher that could not be removed may still show an older image, so images are cleaned up
  // only when the current name is the only one left.
  if (names.size() == 1) remove_stale_icons(branding, icon_name);
  return {};
}

}  // namespace

Result<ShortcutTargets> shortcut_targets(const CommandContext& ctx) {
  auto desktop = known_folder_path(KnownFolder::Desktop, ctx.env);
  auto programs = known_folder_path(KnownFolder::Programs, ctx.env);
  if (!desktop || !programs) return AppError::io();
  auto dirs = ctx.dirs();
  if (!dirs) return dirs.error();
  auto executable = ctx.executable_path();
  if (!executable) return AppError::io();
  // The order of the locations is the order in which launchers are written and old ones removed:
  // Desktop first.
  return ShortcutTargets{{*desktop, *programs}, dirs->user, *executable, std::string(kAppIdentifier)};
}

std::filesystem::path shortcut_link_path(const std::filesystem::path& location, std::string_view app_identifier,
                                         std::string_view display_name) {
  // Joined as text because a display name may contain dots: "St. Mary" must stay whole before
  // ".desktop". The name must have passed validate_shortcut_name, which keeps out "/".
  return location / (std::string(app_identifier) + "." + std::string(display_name) + ".desktop");
}

// Derived from the PNG's bytes, so the same picture gets the same name again and overwrites its
// file, while a changed picture gets a new one. Eight hex digits are the first four bytes of the
// digest.
std::string shortcut_icon_file_name(std::span<const std::uint8_t> png) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(png.data(), png.size(), digest.data());
  return std::string(kIconPrefix) + hex_lower(digest).substr(0, kIconHexDigits) + std::string(kIconSuffix);
}

void remove_stale_icons(const std::filesystem::path& folder, std::string_view current_icon) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    // Both current files, the icon and its PNG, are kept. A failed removal is ignored, since the
    // file is found again at the next cleanup.
    if (name != current_icon && name != launcher_image_name(current_icon) && is_icon_file_name(name)) {
      (void)remove_file_if_exists(entry.path());
    }
  }
}

Result<void> sync_shortcuts(CommandContext& ctx, const SyncShortcutsArgs& args) {
  if (!validate_shortcut_name(args.name)) return AppError::not_allowed();
  auto png = decode_branding_base64(args.png_b64);
  if (!png) return png.error();
  {
    // The inner block releases the lock before the folder lookups and the slow image and file
    // work. The name is stored at this point, so it stays in the state even when a later step
    // fails.
    auto branding = lock_state(ctx.state.branding);
    if (!branding) return branding.error();
    (*branding)->display_name = args.name;
  }
  auto targets = shortcut_targets(ctx);
  if (!targets) return targets.error();
  return write_shortcuts(*targets, args.name, *png);
}

}  // namespace cva

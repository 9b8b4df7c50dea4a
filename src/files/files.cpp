#include "files/files.h"

#include <algorithm>

#include "core/file_io.h"
#include "core/unicode_text.h"
#include "files/file_extensions.h"
#include "os/known_folders.h"

namespace cva {
namespace {

constexpr std::size_t kMaxExportExtensions = 10;
constexpr std::size_t kMaxFilterNameChars = 64;
constexpr std::size_t kMaxExportNameChars = 150;
constexpr std::size_t kMaxSaveBytes = 100 * 1024 * 1024;
constexpr std::size_t kMaxSaveTextChars = 139'810'136;  // the padded base64 length of kMaxSaveBytes

bool is_reserved_char(char32_t c) {
  return std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos;
}

// Documents/<display name>, created on first use; empty (the dialog's own choice) when it cannot be had.
std::filesystem::path starting_folder(const EnvLookup& env, std::string_view display_name) {
  auto documents = known_folder_path(KnownFolder::Documents, env);
  if (!documents) return {};
  std::string folder_name = sanitize_export_name(display_name);
  if (folder_name == kExportDefaultName) folder_name = kExportFolderDefault;
  const std::filesystem::path folder = *documents / folder_name;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return {};
  return folder;
}

bool exists_without_following(const std::filesystem::path& path) {
  std::error_code ec;
  const auto type = std::filesystem::symlink_status(path, ec).type();
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

}  // namespace

Result<std::vector<std::string>> normalize_export_extensions(const std::vector<std::string>& entries) {
  return normalize_extension_list(entries, kAllowedExportExtensions, kMaxExportExtensions);
}

Result<void> validate_filter_name(std::string_view name) {
  const std::u32string text = decode_utf8_lossy(name);
  if (text.empty() || text.size() > kMaxFilterNameChars ||
      std::any_of(text.begin(), text.end(), is_control_char)) {
    return AppError::not_allowed();
  }
  return {};
}

std::string sanitize_export_name(std::string_view name) {
  std::u32string text = decode_utf8_lossy(name);
  if (text.size() > kMaxExportNameChars) text.resize(kMaxExportNameChars);
  for (auto& c : text) {
    if (is_control_char(c) || is_reserved_char(c)) c = U'_';
  }
  trim_white_space(text);
  while (!text.empty() && (text.back() == U'.' || text.back() == U' ')) text.pop_back();
  if (text.find_first_not_of(U" ._") == std::u32string::npos) return kExportDefaultName;
  if (is_reserved_device_name(text.substr(0, text.find(U'.')), U'0')) return kExportDefaultName;
  return encode_utf8(text);
}

std::string ensure_allowed_extension(std::string_view name, const std::vector<std::string>& extensions) {
  if (auto extension = extension_of(name)) {
    for (const auto& allowed : extensions) {
      if (ascii_iequals(*extension, allowed)) return std::string(name);
    }
  }
  return std::string(name) + "." + extensions.front();
}

Result<std::optional<std::filesystem::path>> show_save_dialog(CommandContext& ctx,
                                                              const SaveRequest& request) {
  const std::string proposed =
      ensure_allowed_extension(sanitize_export_name(request.default_name), request.extensions);
  std::string display_name;
  {
    auto branding = lock_state(ctx.state.branding);
    if (!branding) return branding.error();
    display_name = (*branding)->display_name;
  }
  if (!ctx.dialogs) return AppError::internal();
  const std::filesystem::path start = starting_folder(ctx.env, display_name);
  auto chosen = ctx.dialogs->save_file(start, proposed, FileFilter{request.filter_name, request.extensions});
  if (!chosen) return std::optional<std::filesystem::path>();
  if (!chosen->is_absolute()) return AppError::io();
  std::filesystem::path path = std::move(*chosen);
  if (path.has_filename()) {
    const std::string typed = path.filename().native();
    const std::string completed = ensure_allowed_extension(typed, request.extensions);
    if (completed != typed) path.replace_filename(completed);
  }
  // The dialog itself never asks: the name it returns may still gain an extension, so the one question is
  // about the file that would really be replaced.
  if (exists_without_following(path) && !ctx.dialogs->confirm_replace(path)) {
    return std::optional<std::filesystem::path>();
  }
  return std::optional(std::move(path));
}

Result<std::string> remember_saved_path(Guarded<FilesState>& files, const std::filesystem::path& path) {
  std::string text = path_text(path);
  auto guard = lock_state(files);
  if (!guard) return guard.error();
  (*guard)->saved.insert_or_assign(text, path);
  return text;
}

Result<std::optional<std::string>> save_file(CommandContext& ctx, const SaveFileArgs& args) {
  auto extensions = normalize_export_extensions(args.extensions);
  if (!extensions) return extensions.error();
  if (auto valid = validate_filter_name(args.filter_name); !valid) return valid.error();
  if (args.bytes_b64.size() > kMaxSaveTextChars) return AppError::not_allowed();
  const auto bytes = decode_base64url(args.bytes_b64);
  if (!bytes || bytes->size() > kMaxSaveBytes) return AppError::not_allowed();

  auto chosen = show_save_dialog(ctx, {args.default_name, args.filter_name, *extensions});
  if (!chosen) return chosen.error();
  if (!*chosen) return std::optional<std::string>();
  if (!write_file_atomically(**chosen, *bytes, FileAccess::user_document)) return AppError::io();
  auto text = remember_saved_path(ctx.state.files, **chosen);
  if (!text) return text.error();
  return std::optional(std::move(*text));
}

Result<void> show_in_folder(CommandContext& ctx, const ShowInFolderArgs& args) {
  std::filesystem::path path;
  {
    auto files = lock_state(ctx.state.files);
    if (!files) return files.error();
    const auto it = (*files)->saved.find(args.path);
    if (it == (*files)->saved.end()) return AppError::not_allowed();
    path = it->second;
  }
  // A quote could end the argument of a file manager's command line elsewhere; the page gets the same answer
  // here.
  if (path.native().find('"') != std::string::npos || !path.is_absolute()) return AppError::not_allowed();
  if (!ctx.file_manager) return AppError::io();
  return ctx.file_manager->show_item(path);
}

}  // namespace cva

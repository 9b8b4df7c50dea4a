#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/commands.h"

namespace cva {

inline constexpr std::array<std::string_view, 14> kAllowedExportExtensions = {
    "docx", "xlsx", "pptx", "pdf", "png", "jpg", "jpeg", "svg", "eml", "txt", "csv", "md", "json", "zip"};
inline constexpr char kExportDefaultName[] = "Corvane AI export";
inline constexpr char kExportFolderDefault[] = "Corvane AI";

struct SaveFileArgs {
  std::string default_name;
  std::string bytes_b64;
  std::string filter_name;
  std::vector<std::string> extensions;
  static SaveFileArgs read(ArgReader& r) {
    return {r.string("defaultName"), r.string("bytesB64"), r.string("filterName"),
            r.string_list("extensions")};
  }
};

// Writes the page's bytes where the user chooses; the saved path's text, or null when the user cancels.
Result<std::optional<std::string>> save_file(CommandContext& ctx, const SaveFileArgs& args);

struct ShowInFolderArgs {
  std::string path;
  static ShowInFolderArgs read(ArgReader& r) { return {r.string("path")}; }
};

// Shows a file saved in this run, selected in its folder; any other path is "NOT_ALLOWED".
Result<void> show_in_folder(CommandContext& ctx, const ShowInFolderArgs& args);

Result<std::vector<std::string>> normalize_export_extensions(const std::vector<std::string>& entries);
Result<void> validate_filter_name(std::string_view name);
// A name usable for a file or folder on any desktop; never fails.
std::string sanitize_export_name(std::string_view name);
// The name, or the name with the first extension appended when it has none of the list's.
std::string ensure_allowed_extension(std::string_view name, const std::vector<std::string>& extensions);

// What a save dialog is asked for; the filter name and extensions have passed the checks above.
struct SaveRequest {
  std::string default_name;
  std::string filter_name;
  std::vector<std::string> extensions;
};

// The one save dialog of every saving command. The chosen path, or nothing when the user cancels.
Result<std::optional<std::filesystem::path>> show_save_dialog(CommandContext& ctx,
                                                              const SaveRequest& request);

// Records a saved path for `show_in_folder` and returns its text.
Result<std::string> remember_saved_path(Guarded<FilesState>& files, const std::filesystem::path& path);

}  // namespace cva

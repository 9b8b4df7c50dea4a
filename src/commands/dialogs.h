#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cva {

struct FileFilter {
  std::string name;                     // shown to the user, e.g. "Files you can upload"
  std::vector<std::string> extensions;  // lower case, without the dot
};

// The native file dialogs. Commands call these from worker threads; the window's implementation shows each
// dialog on the main thread and waits for the user's answer, and tests answer without a display.
// nullopt means the user cancelled.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual std::optional<std::filesystem::path> pick_file(const FileFilter& filter) = 0;
  virtual std::optional<std::filesystem::path> save_file(const std::filesystem::path& start_folder,
                                                         const std::string& suggested_name,
                                                         const FileFilter& filter) = 0;
  // Asks whether an existing file may be replaced; false for "No".
  virtual bool confirm_replace(const std::filesystem::path& path) = 0;
};

}  // namespace cva

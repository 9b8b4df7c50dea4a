#pragma once

#include <filesystem>
#include <memory>

#include "core/app_error.h"

namespace cva {

// Shows a file to the user in the desktop's file manager, selected in its folder. It never opens or runs the
// file itself.
class FileManager {
 public:
  virtual ~FileManager() = default;
  // "IO" when neither the file manager nor the folder could be opened.
  virtual Result<void> show_item(const std::filesystem::path& file) = 0;
};

// Asks the session bus's file manager to select the file; where none answers, opens its folder with the
// desktop's default program for folders.
std::shared_ptr<FileManager> desktop_file_manager();

}  // namespace cva

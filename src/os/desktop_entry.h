#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cva {

// A launcher of the desktop (a .desktop file of the freedesktop.org Desktop Entry format).
struct DesktopEntry {
  std::string name;
  std::filesystem::path program;  // started without arguments
  std::filesystem::path working_folder;
  std::filesystem::path icon;
  std::string window_class;  // the WM class of the program's windows, so the desktop groups them
};

// The entry's text; nothing when a value cannot be written as one line of UTF-8.
std::optional<std::string> desktop_entry_text(const DesktopEntry& entry);

// The program an entry's text starts: the first word of the Exec key of its [Desktop Entry] group, with the
// format's escapes and quoting undone; nothing when there is none.
std::optional<std::filesystem::path> desktop_entry_program(std::string_view text);

}  // namespace cva

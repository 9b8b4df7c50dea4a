#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/app_error.h"

namespace cva {

inline constexpr char kShortcutRecordFileName[] = "shortcuts.json";
inline constexpr std::size_t kMaxShortcutRecordBytes = 65'536;
inline constexpr std::size_t kMaxShortcutNames = 32;

// The names of "shortcuts.json" in file order, without those that are no valid shortcut name. A missing,
// long, unreadable or malformed file (not exactly the keys "v" and "names", a repeated key, trailing text)
// gives no names.
std::vector<std::string> read_shortcut_record(const std::filesystem::path& path);

// {"v": 1, "names": [...]}, two spaces a level, no line break after the closing brace; "IO" when the file
// cannot be written.
Result<void> write_shortcut_record(const std::filesystem::path& path, const std::vector<std::string>& names);

}  // namespace cva

#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace cva {

// The file:// address of an absolute path, or nothing when it has none.
std::optional<std::string> file_uri(const std::filesystem::path& path);

// Opens an address (a web page, a folder) with the desktop's default program for it; false when none could be
// started. Only for addresses the host itself chose: it never runs a program named by the page.
bool open_with_default_program(const std::string& uri);

}  // namespace cva

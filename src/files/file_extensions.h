#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"

namespace cva {

// The page's list of extensions for a dialog: 1 to `max_entries` entries, each without its leading dots and
// in ASCII lower case, each one of `allowed`; duplicates dropped, order kept. Anything else is "NOT_ALLOWED".
Result<std::vector<std::string>> normalize_extension_list(const std::vector<std::string>& entries,
                                                          std::span<const std::string_view> allowed,
                                                          std::size_t max_entries);

// The text after the name's last "."; none when there is no ".", when the only "." starts the name, and for
// "..".
std::optional<std::string_view> extension_of(std::string_view name);

bool ascii_iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);

}  // namespace cva

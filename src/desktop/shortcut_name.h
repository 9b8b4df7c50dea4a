#pragma once

#include <string_view>

#include "core/app_error.h"

namespace cva {

// A display name that may name the application's desktop entries: 2 to 30 characters of letters (Alphabetic,
// Devanagari, Telugu), ASCII digits and " .-&'()", at least one letter or digit, no outer white space, no
// leading "." (a hidden file on this desktop), and no Windows device name before the first "."; else
// "NOT_ALLOWED".
Result<void> validate_shortcut_name(std::string_view name);

}  // namespace cva

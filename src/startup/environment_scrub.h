#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"

namespace cva {

// True for a variable the web view would obey in place of the host's own settings: a name of at least ten
// bytes starting with "WEBVIEW2_" in any ASCII case, or one of WebKitGTK's remote-inspector or sandbox switches.
bool is_scrubbed_variable(std::string_view name);

// Walks "NAME=value" entries from `*cursor` and yields the next scrubbed name, advancing past it.
std::optional<std::string> next_webview2_variable(char** environment, std::size_t* cursor);

// Removes every scrubbed variable from the process environment. On failure: the stop message.
Expected<void, std::string> scrub_webview2_environment();

}  // namespace cva

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cva {

// The system's readable name from os-release text: PRETTY_NAME, else NAME with VERSION_ID; nothing when the
// text names neither.
std::optional<std::string> os_release_name(std::string_view os_release_text);

// os_release_name of /etc/os-release, else of /usr/lib/os-release.
std::optional<std::string> read_os_release_name();

// The computer's host name, or nothing when the system cannot say.
std::optional<std::string> host_name();

}  // namespace cva

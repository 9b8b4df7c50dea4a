#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/unique_fd.h"

namespace cva {

// The tools the web engine's sandbox runs its web processes with, at the paths it looks for them.
struct WebSandboxTools {
  std::filesystem::path bubblewrap = "/usr/bin/bwrap";
  std::filesystem::path dbus_proxy = "/usr/bin/xdg-dbus-proxy";
};

// Whether the web content's sandbox can run on this machine: both tools are there, and bubblewrap may make
// its namespaces here (it cannot where user namespaces are off and the process holds no privilege).
// Bubblewrap itself is tried once, in the background, so the check overlaps the rest of start-up.
class WebSandboxCheck {
 public:
  explicit WebSandboxCheck(const WebSandboxTools& tools = {});
  ~WebSandboxCheck();
  WebSandboxCheck(const WebSandboxCheck&) = delete;
  WebSandboxCheck& operator=(const WebSandboxCheck&) = delete;

  // Nothing when the sandbox can run, else what is missing, in words for the stop text. Waits for the trial.
  std::optional<std::string> missing();

 private:
  std::optional<std::string> missing_;
  pid_t trial_ = -1;
  UniqueFd trial_errors_;
};

}  // namespace cva

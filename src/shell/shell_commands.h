#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "commands/command_request.h"
#include "commands/main_thread.h"

namespace cva {

class MainWindow;

// The shell's own commands the page is granted: the window title, and listening to shell events.
class ShellCommands {
 public:
  explicit ShellCommands(MainThread& main) : main_(main) {}
  // False for a name that is not one of them.
  bool answer(CommandRequest& request, MainWindow& window);

 private:
  struct Listener {
    std::string event;
    ProgressChannel channel;
  };

  MainThread& main_;
  std::map<std::uint32_t, Listener> listeners_;
  std::uint32_t next_listener_id_ = 1;
};

}  // namespace cva

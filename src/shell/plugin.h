#pragma once

#include "commands/command_request.h"

namespace cva {

class Shell;
class MainWindow;

enum class StartVerdict { Continue, HandedOver };

// A plug-in of the shell. Hooks run on the main thread, in the order the plug-ins were added.
class ShellPlugin {
 public:
  virtual ~ShellPlugin() = default;
  // Before the display is opened; HandedOver ends the start with exit code 0.
  virtual StartVerdict start(Shell&) { return StartVerdict::Continue; }
  // The window exists and its page is not loaded yet.
  virtual void window_created(MainWindow&) {}
  // The window is about to close and still shows its last size and place.
  virtual void window_closing(MainWindow&) {}
  // Answers one of the plug-in's own commands (the call is already permitted); false for any other name.
  virtual bool answer(CommandRequest&, MainWindow&) { return false; }
};

}  // namespace cva

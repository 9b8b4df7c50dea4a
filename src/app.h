#pragma once

#include <string>
#include <vector>

#include "shell/shell.h"
#include "startup/theme.h"

namespace cva {

// Builds the shell with its plug-ins, hooks, managed state and commands, and runs it until the window "main"
// closes. Returns the exit code; a failure to build the shell prints its stop message and gives 101.
int run(std::vector<std::string> args);

// The single-instance callback: shows the window "main" again. The second start's arguments are ignored.
void focus_main_window(Shell& shell, const std::vector<std::string>& args, const std::string& cwd);

// The start-up hook: removes the temporaries and preview files a crash left behind and paints the window in
// the theme's colour.
void setup_app(Shell& shell);

void on_window_event(Shell& shell, WebViewWindow& window, const WindowEvent& event);

// The theme's colour behind the window and, if that took, behind its web view.
void apply_theme_background(WebViewWindow& window, Theme theme);

}  // namespace cva

#pragma once

#include "config/app_config.h"

namespace cva {

// The window "main" as commands change it. Commands call from worker threads; the window's implementation
// carries each change to the main thread and waits for it.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // False when there is no window "main" or it refused the icon.
  virtual bool set_main_window_icon(const WindowIcon& icon) = 0;
};

}  // namespace cva

#pragma once

#include <memory>

#include "commands/dialogs.h"
#include "commands/main_thread.h"
#include "shell/plugin.h"

namespace cva {

// The native file dialogs (GtkFileChooserNative, through the desktop portal where one runs) and the replace
// question. Commands call them from worker threads; each dialog is shown on the main thread, over the window
// "main", while the calling worker waits for the answer.
struct NativeDialogs {
  std::shared_ptr<ShellPlugin> plugin;
  std::shared_ptr<Dialogs> dialogs;
};

NativeDialogs native_dialogs_plugin(MainThread& main);

}  // namespace cva

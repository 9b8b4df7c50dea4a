#pragma once

#include <memory>

#include "commands/main_thread.h"
#include "shell/plugin.h"

namespace cva {

// Desktop notifications for the page over org.freedesktop.Notifications. Linux asks no permission, so it is
// granted; where no notification service runs, a notification is silently dropped.
std::shared_ptr<ShellPlugin> notifications_plugin(MainThread& main);

}  // namespace cva

#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "os/glib_handles.h"

namespace cva {

// A web context of the application's own, whose data (local storage, caches) lives in per-user folders named
// after `identifier`, with the page's `app` scheme and the `ipc` scheme registered secure and CORS-enabled.
// With `sandboxed`, its web processes run in the engine's sandbox, which is given no paths beyond its own:
// the page reaches files only through the host's commands.
GObjectRef<WebKitWebContext> make_private_web_context(std::string_view identifier, bool sandboxed);

}  // namespace cva

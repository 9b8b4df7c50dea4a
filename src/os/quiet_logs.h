#pragma once

namespace cva {

// The host keeps no log: the messages of GLib, GTK and WebKit in this process (the accessibility-bus warning of
// a normal start, say) are dropped. A message that ends the process still goes out, and the host's own stop
// texts are written directly, so they stay.
void drop_library_logs();

}  // namespace cva

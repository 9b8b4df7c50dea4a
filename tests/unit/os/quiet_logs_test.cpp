/*
 * Runs drop_library_logs in the child processes of gtest death tests and checks what still reaches
 * standard error: GLib's non-fatal messages must vanish, while plain stdio text and a fatal
 * g_error must get through.
 */
#include "os/quiet_logs.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace cva {
namespace {

TEST(QuietLogs, LibraryMessagesAreDroppedAndTheStopTextStays) {
  // The pattern is anchored at both ends, so a single leaked GLib line fails the test.
  EXPECT_EXIT(
      {
        drop_library_logs();
        g_warning("Unable to acquire the address of the accessibility bus");
        g_message("a message");
        g_critical("a critical");
        g_log_structured("Gtk", G_LOG_LEVEL_WARNING, "MESSAGE", "a structured warning");
        g_printerr("printed to standard error");
        std::fprintf(stderr, "error while running the Corvane AI app: cannot open the display\n");
        std::fflush(stderr);
        std::_Exit(101);
      },
      testing::ExitedWithCode(101), "^error while running the Corvane AI app: cannot open the display\n$");
}

TEST(QuietLogs, AFatalMessageStillGoesOut) {
  EXPECT_DEATH(
      {
        drop_library_logs();
        g_error("the fatal one");
      },
      "the fatal one");
}

}  // namespace
}  // namespace cva

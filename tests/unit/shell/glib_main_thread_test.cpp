#include "shell/glib_main_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cva {
namespace {

// An item that spins a nested main loop, as a modal dialog does, must not let work posted meanwhile run
// before work that was already waiting.
TEST(GlibMainThread, AnItemSpinningANestedLoopKeepsTheQueueInOrder) {
  GlibMainThread main;
  std::vector<std::string> order;
  main.post_to_main([&] {
    order.push_back("spins a loop");
    main.post_to_main([&] { order.push_back("posted while it spins"); });
    // Long enough for anything the nested loop would run; the later item stops it early where it runs.
    const gint64 until = g_get_monotonic_time() + 200'000;
    while (order.size() == 1 && g_get_monotonic_time() < until) {
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
  });
  main.post_to_main([&] { order.push_back("waiting before"); });
  while (order.size() < 3) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(order, (std::vector<std::string>{"spins a loop", "waiting before", "posted while it spins"}));
}

}  // namespace
}  // namespace cva

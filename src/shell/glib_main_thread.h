#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "commands/main_thread.h"

namespace cva {

// The main-thread queue drained by the GLib main loop. One queue, so work runs in the order it was posted
// from any thread: a command's channel messages always before its reply.
class GlibMainThread final : public MainThread {
 public:
  GlibMainThread();  // the constructing thread is the main thread
  void post_to_main(std::function<void()> work) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == owner_; }

 private:
  static int run_next(void* self);

  std::thread::id owner_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
};

}  // namespace cva

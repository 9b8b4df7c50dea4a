#include "shell/glib_main_thread.h"

#include <glib.h>

namespace cva {

GlibMainThread::GlibMainThread() : owner_(std::this_thread::get_id()) {}

void GlibMainThread::post_to_main(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  if (scheduled_) return;
  scheduled_ = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, &GlibMainThread::run_next, this, nullptr);
}

// One item per dispatch. An item that spins a nested main loop cannot let later items overtake the rest of
// the queue: GLib does not re-enter a source while it is dispatching, so they wait until the item returns.
int GlibMainThread::run_next(void* self) {
  auto* thread = static_cast<GlibMainThread*>(self);
  std::function<void()> work;
  {
    std::lock_guard lock(thread->mutex_);
    work = std::move(thread->queue_.front());
    thread->queue_.pop_front();
  }
  work();
  work = nullptr;
  std::lock_guard lock(thread->mutex_);
  if (!thread->queue_.empty()) return G_SOURCE_CONTINUE;
  thread->scheduled_ = false;
  return G_SOURCE_REMOVE;
}

}  // namespace cva

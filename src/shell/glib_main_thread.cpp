#include "shell/glib_main_thread.h"

#include <glib.h>

namespace cva {

GlibMainThread::GlibMainThread() : owner_(std::this_thread::get_id()) {}

void GlibMainThread::post_to_main(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  if (scheduled_) return;
  scheduled_ = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, &GlibMainThread::drain, this, nullptr);
}

int GlibMainThread::drain(void* self) {
  auto* thread = static_cast<GlibMainThread*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(thread->mutex_);
    batch.swap(thread->queue_);
    thread->scheduled_ = false;
  }
  for (auto& work : batch) work();
  return G_SOURCE_REMOVE;
}

}  // namespace cva

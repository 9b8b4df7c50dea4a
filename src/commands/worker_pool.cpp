#include "commands/worker_pool.h"

#include <openssl/crypto.h>

#include <system_error>
#include <thread>

namespace cva {

bool WorkerPool::start_system_thread(std::function<void()> run) {
  try {
    std::thread(std::move(run)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout, ThreadStarter start_thread)
    : max_threads_(max_threads ? max_threads : 1),
      idle_timeout_(idle_timeout),
      start_thread_(std::move(start_thread)) {}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_ready_.notify_all();
  all_ended_.wait(lock, [this] { return threads_ == 0; });
}

bool WorkerPool::run_blocking(std::function<void()> work) {
  std::function<void()> refused;  // released after the lock, as its captures may post replies
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    // Each waiting item needs its own idle thread; a woken thread counts as idle until it takes its item.
    if (idle_ > 0) work_ready_.notify_one();
    if (queue_.size() <= idle_ || threads_ >= max_threads_) return true;
    ++threads_;
    if (start_thread_([this] { worker_loop(); })) return true;
    --threads_;
    // A running thread takes the item later; with none, nothing ever would.
    if (threads_ > 0) return true;
    refused = std::move(queue_.back());
    queue_.pop_back();
  }
  return false;
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void WorkerPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_;
      const bool woken = work_ready_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woken) break;
      continue;
    }
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    work = nullptr;  // captured state is released before the lock is taken again
    lock.lock();
  }
  // The thread's OpenSSL state goes now, not in a destructor after it has counted as ended: the process may end
  // as soon as the pool is empty, and OpenSSL's own clean-up at exit must not meet a thread still tearing down.
  lock.unlock();
  OPENSSL_thread_stop();
  lock.lock();
  --threads_;
  if (threads_ == 0) all_ended_.notify_all();
}

}  // namespace cva

#include "commands/worker_pool.h"

#include <openssl/crypto.h>

#include <thread>

namespace cva {

WorkerPool::WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout)
    : max_threads_(max_threads ? max_threads : 1), idle_timeout_(idle_timeout) {}

WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_ready_.notify_all();
  all_ended_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::run_blocking(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  // Each waiting item needs its own idle thread; a woken thread counts as idle until it takes its item.
  if (idle_ > 0) work_ready_.notify_one();
  if (queue_.size() > idle_ && threads_ < max_threads_) {
    ++threads_;
    std::thread([this] { worker_loop(); }).detach();
  }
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

#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace cva {

// Runs command bodies, which block on files, hashing and the network. Threads are started when work waits and
// none is idle, up to a cap, and end after a spell without work, so a burst does not leave threads behind.
class WorkerPool {
 public:
  // Starts a detached thread running the function; false when the system refuses one.
  using ThreadStarter = std::function<bool(std::function<void()>)>;
  static bool start_system_thread(std::function<void()> run);

  explicit WorkerPool(std::size_t max_threads, std::chrono::milliseconds idle_timeout = std::chrono::seconds(30),
                      ThreadStarter start_thread = start_system_thread);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Finishes queued work, then waits for every thread to end.
  ~WorkerPool();

  // False when no thread exists and none could be started: the work is dropped unrun.
  [[nodiscard]] bool run_blocking(std::function<void()> work);
  std::size_t thread_count() const;

 private:
  void worker_loop();

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_timeout_;
  const ThreadStarter start_thread_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable all_ended_;
  std::deque<std::function<void()>> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace cva

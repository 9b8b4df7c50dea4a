#pragma once

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace cva {

// The one FIFO queue of work that must run on the main thread: window changes, dialogs, replies and channel
// messages. Work posted from one thread runs in the order it was posted.
class MainThread {
 public:
  virtual ~MainThread() = default;
  virtual void post_to_main(std::function<void()> work) = 0;
  virtual bool is_main_thread() const = 0;
};

// Runs `work` on the main thread and waits for its answer. Only for worker threads: the main thread would
// wait on itself.
template <class T>
T ask_main(MainThread& main, std::function<T()> work) {
  if (main.is_main_thread()) return work();
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  auto answer = task->get_future();
  main.post_to_main([task] { (*task)(); });
  return answer.get();
}

// A main thread driven by hand: tests and tools call `drain` from the thread that counts as main.
class QueuedMainThread final : public MainThread {
 public:
  QueuedMainThread() : owner_(std::this_thread::get_id()) {}
  void post_to_main(std::function<void()> work) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == owner_; }
  // Runs queued work, including work queued meanwhile, until the queue is empty; returns how much ran.
  std::size_t drain();
  // Waits until work is queued or the time passes, then drains.
  std::size_t drain_waiting(std::chrono::milliseconds timeout);

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace cva

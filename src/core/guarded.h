#pragma once

#include <exception>
#include <mutex>
#include <utility>

#include "core/app_error.h"

namespace cva {

template <class T>
class StateGuard;

// A managed state: its data behind a mutex, reachable only through `lock_state`. A guard dropped while an
// exception unwinds marks it poisoned for the rest of the process, since the data may be half-changed.
template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

 private:
  template <class U>
  friend class StateGuard;
  template <class U>
  friend Result<StateGuard<U>> lock_state(Guarded<U>& state);

  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

template <class T>
class StateGuard {
 public:
  StateGuard(StateGuard&& other) noexcept
      : state_(std::exchange(other.state_, nullptr)),
        lock_(std::move(other.lock_)),
        exceptions_at_entry_(other.exceptions_at_entry_) {}
  StateGuard& operator=(StateGuard&&) = delete;
  ~StateGuard() {
    if (state_ && std::uncaught_exceptions() > exceptions_at_entry_) state_->poisoned_ = true;
  }

  T& operator*() { return state_->value_; }
  T* operator->() { return &state_->value_; }

 private:
  template <class U>
  friend Result<StateGuard<U>> lock_state(Guarded<U>& state);

  StateGuard(Guarded<T>& state, std::unique_lock<std::mutex> lock)
      : state_(&state), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

  Guarded<T>* state_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
};

// Takes a managed state's lock; a poisoned state yields "INTERNAL" without its data being touched.
template <class T>
Result<StateGuard<T>> lock_state(Guarded<T>& state) {
  std::unique_lock<std::mutex> lock(state.mutex_);
  if (state.poisoned_) return AppError::internal();
  return StateGuard<T>(state, std::move(lock));
}

}  // namespace cva

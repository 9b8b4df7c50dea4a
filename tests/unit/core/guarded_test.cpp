/*
 * Checks that lock_state gives one holder at a time access to a Guarded value, and when an
 * exception makes later locks fail.
 */
#include "core/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace cva {
namespace {

TEST(LockState, GivesTheDataAndSerialisesChanges) {
  Guarded<int> counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        // The guard lives for one turn of the loop, so the threads take turns. Without the lock
        // some of the 4 × 1000 increments could be lost.
        auto guard = lock_state(counter);
        ASSERT_TRUE(guard);
        ++**guard;
      }
    });
  }
  for (auto& t : threads) t.join();
  auto guard = lock_state(counter);
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 4000);
}

TEST(LockState, AnExceptionWhileHeldPoisonsTheStateForGood) {
  Guarded<std::vector<int>> state;
  try {
    auto guard = lock_state(state);
    ASSERT_TRUE(guard);
    (*guard)->push_back(1);
    // The guard is destroyed while this exception unwinds the block, and that marks the state.
    throw std::runtime_error("half-done change");
  } catch (const std::runtime_error&) {
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto again = lock_state(state);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), AppError::internal());
  }
}

TEST(LockState, AGuardTakenDuringUnwindingFromAnOuterErrorDoesNotPoison) {
  Guarded<int> state(7);
  struct TakesLockInDestructor {
    Guarded<int>& s;
    ~TakesLockInDestructor() {
      auto guard = lock_state(s);
      if (guard) **guard = 8;
    }
  };
  try {
    // Its destructor takes and releases a guard while the exception is already in flight. The
    // exception did not begin under that guard, so the state must stay usable; the 8 shows that
    // the destructor got the lock.
    TakesLockInDestructor cleanup{state};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  auto guard = lock_state(state);
  ASSERT_TRUE(guard);
  EXPECT_EQ(**guard, 8);
}

}  // namespace
}  // namespace cva

// A countdown latch whose count can be raised while it is in use (unlike std::latch,
// whose count is fixed at construction): one is raised per task started and lowered as
// each task ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tunevane {

class CountdownLatch {
 public:
  CountdownLatch() = default;
  CountdownLatch(const CountdownLatch&) = delete;
  CountdownLatch& operator=(const CountdownLatch&) = delete;

  void raise(std::size_t n = 1) {
    std::lock_guard lock(mutex_);
    count_ += n;
  }

  // Lowers the count by one; at zero every waiter wakes. Lowering at zero is ignored.
  void lower() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return;
    if (--count_ == 0) zero_.notify_all();
  }

  // Returns once the count is zero.
  void wait() {
    std::unique_lock lock(mutex_);
    zero_.wait(lock, [&] { return count_ == 0; });
  }

  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // Lowers the latch when it goes out of scope, so a task lowers it on every way out.
  class Lowering {
   public:
    explicit Lowering(CountdownLatch& latch) : latch_(latch) {}
    Lowering(const Lowering&) = delete;
    Lowering& operator=(const Lowering&) = delete;
    ~Lowering() { latch_.lower(); }

   private:
    CountdownLatch& latch_;
  };

 private:
  mutable std::mutex mutex_;
  std::condition_variable zero_;
  std::size_t count_ = 0;
};

}  // namespace tunevane

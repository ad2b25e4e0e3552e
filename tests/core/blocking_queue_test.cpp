/*
 * Exercises a bounded queue shared between threads and a latch that waits for a count to reach
 * zero. Blocking is shown by a future that is still not ready after a short wait, and release by
 * its result after a receive, a close or a lowering. The larger tests then run many threads and
 * check that no item or task is lost or counted twice.
 */
#include "core/blocking_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "core/countdown_latch.h"

namespace tunevane {
namespace {

using namespace std::chrono_literals;

TEST(BlockingQueue, HandsOutInOrderAndDrainsAfterClose) {
  BlockingQueue<int> queue(3);
  EXPECT_TRUE(queue.send(1));
  EXPECT_TRUE(queue.send(2));
  queue.close();
  EXPECT_FALSE(queue.send(3));
  EXPECT_EQ(queue.receive(), 1);
  EXPECT_EQ(queue.receive(), 2);
  EXPECT_EQ(queue.receive(), std::nullopt);
  EXPECT_EQ(queue.receive(), std::nullopt);
}

TEST(BlockingQueue, SenderWaitsWhileFull) {
  BlockingQueue<int> queue(2);
  queue.send(1);
  queue.send(2);
  std::future<bool> third = std::async(std::launch::async, [&] { return queue.send(3); });
  EXPECT_EQ(third.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(queue.receive(), 1);
  // The receive made room for one item, so the waiting send finishes and the queue holds 2 and 3.
  EXPECT_TRUE(third.get());
  EXPECT_EQ(queue.size(), 2u);
}

TEST(BlockingQueue, CloseWakesWaitingReceiversAndSenders) {
  BlockingQueue<int> empty(1);
  std::future<std::optional<int>> receiver =
      std::async(std::launch::async, [&] { return empty.receive(); });
  EXPECT_EQ(receiver.wait_for(50ms), std::future_status::timeout);
  empty.close();
  EXPECT_EQ(receiver.get(), std::nullopt);

  BlockingQueue<int> full(1);
  full.send(1);
  std::future<bool> sender = std::async(std::launch::async, [&] { return full.send(2); });
  EXPECT_EQ(sender.wait_for(50ms), std::future_status::timeout);
  full.close();
  // Closing refuses the item still waiting to get in, while the one already stored can be received
  // afterwards.
  EXPECT_FALSE(sender.get());
  EXPECT_EQ(full.receive(), 1);
}

TEST(BlockingQueue, ManySendersManyReceiversEachItemOnce) {
  constexpr int kSenders = 8;
  constexpr int kPerSender = 2000;
  BlockingQueue<int> queue(16);
  // One counter per item, found by the item's own value: sender 3 with i = 5 sends 3 * 2000 + 5 =
  // 6005.
  std::vector<std::atomic<int>> seen(kSenders * kPerSender);
  std::vector<std::thread> receivers;
  for (int r = 0; r < 4; ++r) {
    receivers.emplace_back([&] {
      while (auto item = queue.receive()) seen[*item].fetch_add(1);
    });
  }
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) queue.send(s * kPerSender + i);
    });
  }
  for (auto& t : senders) t.join();
  // Closing must follow the senders' join, or late items would be refused, and come before the
  // receivers' join, or they would wait for ever on an empty queue.
  queue.close();
  for (auto& t : receivers) t.join();
  for (auto& count : seen) ASSERT_EQ(count.load(), 1);
}

TEST(CountdownLatch, WaitReturnsWhenTheLastTaskLowersIt) {
  CountdownLatch latch;
  latch.wait();  // zero: no waiting
  constexpr int kTasks = 20;
  std::atomic<int> finished{0};
  std::vector<std::thread> tasks;
  for (int i = 0; i < kTasks; ++i) {
    // Raised before the thread starts, so the wait below cannot find zero while a task is still to
    // begin.
    latch.raise();
    tasks.emplace_back([&] {
      // Lowers the latch when the task's scope ends, thus after finished has been counted up; that
      // is why the total is complete once wait returns.
      CountdownLatch::Lowering lowering(latch);
      std::this_thread::sleep_for(5ms);
      finished.fetch_add(1);
    });
  }
  latch.wait();
  EXPECT_EQ(finished.load(), kTasks);
  EXPECT_EQ(latch.count(), 0u);
  for (auto& t : tasks) t.join();
  latch.lower();  // at zero: ignored
  EXPECT_EQ(latch.count(), 0u);
}

TEST(CountdownLatch, WaiterStaysBlockedWhileCountIsAboveZero) {
  CountdownLatch latch;
  latch.raise(2);
  std::future<void> waiter = std::async(std::launch::async, [&] { latch.wait(); });
  // The count goes from 2 to 1, which must not release the waiter.
  latch.lower();
  EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
  latch.lower();
  EXPECT_EQ(waiter.wait_for(5s), std::future_status::ready);
}

}  // namespace
}  // namespace tunevane

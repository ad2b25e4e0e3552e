// The test programs' entry: GoogleTest and GoogleMock as usual, and a watch on how long
// each test runs. A test still running after TUNEVANE_TEST_HANG_SECONDS (CTest sets it a
// little below the program's own time limit) is named and the program ends at once: a
// hang then says which test it was, and a thread that never comes back cannot keep the
// program alive until the test driver gives up on it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Without the variable (a test program started by hand) a test may take ten minutes.
std::chrono::seconds hangLimit() {
  const char* text = std::getenv("TUNEVANE_TEST_HANG_SECONDS");
  const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
  return std::chrono::seconds(seconds > 0 ? seconds : 600);
}

class HangWatch : public ::testing::EmptyTestEventListener {
 public:
  explicit HangWatch(std::chrono::seconds limit) : limit_(limit), watcher_([this] { watch(); }) {}
  HangWatch(const HangWatch&) = delete;
  HangWatch& operator=(const HangWatch&) = delete;

  ~HangWatch() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    watcher_.join();
  }

  void OnTestStart(const ::testing::TestInfo& test) override {
    {
      std::lock_guard lock(mutex_);
      name_ = std::string(test.test_suite_name()) + "." + test.name();
      deadline_ = Clock::now() + limit_;
      running_ = true;
      ++started_;
    }
    changed_.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    {
      std::lock_guard lock(mutex_);
      running_ = false;
    }
    changed_.notify_all();
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stopping_ || running_; });
      if (stopping_) return;
      const unsigned long test = started_;
      const Clock::time_point deadline = deadline_;
      const bool ended = changed_.wait_until(lock, deadline, [&] {
        return stopping_ || !running_ || started_ != test;
      });
      if (!ended) {
        std::fprintf(stderr, "\nFATAL: %s still running after %lld s: ended as hung\n",
                     name_.c_str(), static_cast<long long>(limit_.count()));
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string name_;
  Clock::time_point deadline_;
  bool running_ = false;
  bool stopping_ = false;
  unsigned long started_ = 0;
  std::thread watcher_;  // last: starts once everything it reads is set up
};

}  // namespace

int main(int argc, char** argv) {
  // The watch is a thread of its own: death tests start a fresh program rather than fork
  // one that has threads (a death_test_style given on the command line still wins).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::testing::InitGoogleMock(&argc, argv);
  auto* watch = new HangWatch(hangLimit());
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  listeners.Append(watch);
  const int result = RUN_ALL_TESTS();
  delete listeners.Release(watch);
  return result;
}

#include "support/time_limit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

namespace tunevane::testing {

void finishWithin(std::chrono::seconds limit, const std::function<void()>& body) {
  std::future<void> task = std::async(std::launch::async, body);
  if (task.wait_for(limit) == std::future_status::timeout) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test ? std::string(test->test_suite_name()) + "." + test->name() : "(no test)";
    std::fprintf(stderr, "FATAL: %s still running after %lld s: ended as hung\n", name.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  task.get();
}

}  // namespace tunevane::testing

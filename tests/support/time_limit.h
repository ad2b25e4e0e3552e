// Bounds for tests that wait for threads or child processes. A thread that never comes
// back cannot be abandoned safely, so a test that outlives its bound ends the whole test
// program at once, naming itself, instead of hanging until the test driver's limit.
#pragma once

#include <chrono>
#include <functional>

namespace tunevane::testing {

// Runs `body` on a thread of its own and waits for it at most `limit`. Still running then:
// prints the current test's name and ends the program with status 1. An exception from
// `body` reaches the caller.
void finishWithin(std::chrono::seconds limit, const std::function<void()>& body);

}  // namespace tunevane::testing

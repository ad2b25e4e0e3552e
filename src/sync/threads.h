// Starting and joining the run's own threads.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace tunevane {

// Starts `work` on a thread of its own. False, and one error line, when the system
// refuses one: the caller then does the work some other way.
bool startThread(std::vector<std::thread>& threads, const std::function<void()>& work);

void joinAll(std::vector<std::thread>& threads);

}  // namespace tunevane

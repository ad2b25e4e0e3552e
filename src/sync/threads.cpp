#include "sync/threads.h"

#include <system_error>

#include "log/logger.h"

namespace tunevane {

bool startThread(std::vector<std::thread>& threads, const std::function<void()>& work) {
  try {
    threads.emplace_back(work);
    return true;
  } catch (const std::system_error& error) {
    appLogger().error().str("reason", error.what()).msg("could not start a thread");
    return false;
  }
}

void joinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
  threads.clear();
}

}  // namespace tunevane

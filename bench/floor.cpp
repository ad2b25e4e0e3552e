// The floor of a no-op sync: the same HTTP pages fetched (one thread per playlist, its
// pages in order, as the program must), a status query of every track file and a listing
// of every playlist folder. Input: a JSON file
//   {"playlists": [[{"url": ..., "headers": {...}}, ...], ...], "files": [...], "dirs": [...]}
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fs.h"
#include "platform/http.h"

int main(int argc, char** argv) {
  using namespace tunevane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_floor WORK.json\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json work = nlohmann::json::parse(text.str());

  int failures = 0;
  std::vector<std::thread> threads;
  std::vector<int> failed(work["playlists"].size(), 0);
  for (std::size_t i = 0; i < work["playlists"].size(); ++i) {
    threads.emplace_back([&, i] {
      auto client = platform::makeHttpTransport();
      for (const auto& page : work["playlists"][i]) {
        platform::HttpRequest request;
        request.url = page["url"];
        for (const auto& [name, value] : page["headers"].items()) {
          request.headers.emplace_back(name, value.get<std::string>());
        }
        const auto response = client->send(request);
        if (!response || response->status != 200) ++failed[i];
      }
    });
  }
  for (const auto& dir : work["dirs"]) failures += platform::listDirectory(dir) ? 0 : 1;
  for (const auto& file : work["files"]) failures += platform::statPath(file) ? 0 : 1;
  for (auto& thread : threads) thread.join();
  for (int f : failed) failures += f;
  std::printf("%d\n", failures);
  return failures == 0 ? 0 : 1;
}

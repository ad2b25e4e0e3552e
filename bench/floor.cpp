// The floors the benchmarks compare the program with: the least the same work needs,
// done in the same run on the same machine. Input: a JSON file, one of
//   {"playlists": [[{"url": ..., "headers": {...}}, ...], ...], "files": [...], "dirs": [...],
//    "compare": [[file, copy], ...]}
//     the same HTTP pages fetched (one thread per playlist, its pages in order, as the
//     program must), a status query of every track file, a listing of every folder, and
//     each list for DJ software read and compared with its text (read from a copy: the
//     program makes the text instead);
//   {"lanes": N, "tracks": [[[program, arg...], ...], ...]}
//     each track's commands run one after the other (a search, then a download), N tracks
//     at a time, each command with its output read to the end, as the program must.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http.h"
#include "platform/fs.h"

extern char** environ;

namespace {

using nlohmann::json;

int fetchAndScan(const json& work) {
  using namespace tunevane;
  int failures = 0;
  std::vector<std::thread> threads;
  std::vector<int> failed(work["playlists"].size(), 0);
  for (std::size_t i = 0; i < work["playlists"].size(); ++i) {
    threads.emplace_back([&, i] {
      auto client = net::makeHttpTransport();
      for (const auto& page : work["playlists"][i]) {
        net::HttpRequest request;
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
  for (const auto& pair : work.value("compare", json::array())) {
    std::ifstream in(pair[1].get<std::string>(), std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto same = platform::fileHolds(pair[0].get<std::string>(), text);
    failures += same && *same ? 0 : 1;
  }
  for (auto& thread : threads) thread.join();
  for (int f : failed) failures += f;
  return failures;
}

// Runs one command with standard input and error on the null device and its standard
// output read to the end; true when it exits with status 0.
bool runReadingOutput(const std::vector<std::string>& command) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return false;
  }
  char buffer[65536];
  while (::read(out[0], buffer, sizeof buffer) > 0) {
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int runLanes(const json& work) {
  const std::vector<std::vector<std::vector<std::string>>> tracks = work["tracks"];
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> lanes;
  for (int i = 0; i < work["lanes"].get<int>(); ++i) {
    lanes.emplace_back([&] {
      for (std::size_t t; (t = next++) < tracks.size();) {
        for (const auto& command : tracks[t]) {
          if (!runReadingOutput(command)) ++failures;
        }
      }
    });
  }
  for (auto& lane : lanes) lane.join();
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_floor WORK.json\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  const json work = json::parse(text.str());
  const int failures = work.contains("lanes") ? runLanes(work) : fetchAndScan(work);
  std::printf("%d\n", failures);
  return failures == 0 ? 0 : 1;
}

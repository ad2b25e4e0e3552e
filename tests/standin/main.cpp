// The stand-in services as a program, for the offline demo and the benchmarks:
//
//   tunevane_standin --scenario FILE --state DIR [--ports CAT,ACC,API,MEDIA]
//
// Listens on 127.0.0.1 (port 0 or a missing --ports: any free port), writes DIR/ports.json
// and appends every request to DIR/requests.jsonl, prints "ready" and the ports as one line
// on standard output, then serves until it is killed. DIR/index.json is what the stand-in
// yt-dlp (stub_ytdlp.cpp) answers from.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/path.h"
#include "standin/standin.h"
#include "support/child_process.h"

namespace {

using namespace tunevane;

int usage() {
  std::fprintf(stderr,
               "usage: tunevane_standin --scenario FILE --state DIR [--ports C,A,P,M]\n");
  return 2;
}

bool parsePorts(const std::string& text, standin::Ports& ports) {
  std::vector<int> values;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos
                                                                            : comma - start);
    try {
      values.push_back(std::stoi(part));
    } catch (const std::exception&) {
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (values.size() != 4) return false;
  ports = {static_cast<std::uint16_t>(values[0]), static_cast<std::uint16_t>(values[1]),
           static_cast<std::uint16_t>(values[2]), static_cast<std::uint16_t>(values[3])};
  return true;
}

}  // namespace

int main() {
  const std::vector<std::string> args = testing::ownArguments();
  std::string scenario, state;
  standin::Ports ports;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--scenario" && hasValue) {
      scenario = args[++i];
    } else if (args[i] == "--state" && hasValue) {
      state = args[++i];
    } else if (args[i] == "--ports" && hasValue) {
      if (!parsePorts(args[++i], ports)) return usage();
    } else {
      return usage();
    }
  }
  if (scenario.empty() || state.empty()) return usage();

  const std::string logPath = joinPath({state, "requests.jsonl"});
  std::mutex logMutex;
  std::ofstream log;
  auto started = standin::StandIn::start(
      scenario, state, ports, [&](const standin::RequestRecord& record) {
        std::lock_guard lock(logMutex);
        log << record.dump() << '\n';
        log.flush();
      });
  if (!started) {
    std::fprintf(stderr, "stand-in: %s\n", started.error().message().c_str());
    return 1;
  }
  // Opened once the servers run; no request can arrive before the ports are announced.
  log.open(std::filesystem::path(std::u8string(logPath.begin(), logPath.end())),
           std::ios::binary | std::ios::app);

  const standin::Ports bound = (*started)->ports();
  const nlohmann::json announced = {{"catalogue", bound.catalogue},
                                    {"accounts", bound.accounts},
                                    {"api", bound.api},
                                    {"media", bound.media},
                                    {"media_base_url", (*started)->mediaBaseUrl()}};
  {
    const std::string portsPath = joinPath({state, "ports.json"});
    std::ofstream out(std::filesystem::path(std::u8string(portsPath.begin(), portsPath.end())));
    out << announced.dump() << '\n';
  }
  std::printf("ready %s\n", announced.dump().c_str());
  std::fflush(stdout);

  std::promise<void>().get_future().wait();  // until killed
}

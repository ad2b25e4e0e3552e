// The stand-in services on loopback, as one object: the catalogue's REST interface, the
// Spotify accounts service and Web API, and static media (audio files and feeds), each on
// a port of its own, all answering from one scenario.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace tunevane::standin {

struct Ports {
  std::uint16_t catalogue = 0;  // 0: any free port
  std::uint16_t accounts = 0;
  std::uint16_t api = 0;
  std::uint16_t media = 0;
};

// One served request: service ("catalogue", "accounts", "api", "media"), method, target,
// path, query (object), headers (object, names in lower case), body, status, and the
// times it arrived and was answered ("at_us", "done_us", microseconds since start).
// A held media answer also reports {"service": "media", "event": "stalled", "path", "at_us"}
// once half its body has gone out (to `onRequest` only).
using RequestRecord = nlohmann::json;

class StandIn {
 public:
  // Reads the scenario, makes its media under `stateDir`/media with ffmpeg (files already
  // there are kept), writes `stateDir`/index.json (what a yt-dlp search or listing finds),
  // then listens. `onRequest` sees every record as its answer goes out, on the serving
  // thread.
  static Result<std::unique_ptr<StandIn>> start(
      const std::string& scenarioPath, const std::string& stateDir, Ports ports,
      std::function<void(const RequestRecord&)> onRequest = {});
  ~StandIn();

  Ports ports() const;
  std::string mediaBaseUrl() const;  // "http://127.0.0.1:<media port>"
  std::vector<RequestRecord> requests() const;
  // Records of one service, in order of arrival.
  std::vector<RequestRecord> requests(const std::string& service) const;

  struct Impl;

 private:
  explicit StandIn(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tunevane::standin

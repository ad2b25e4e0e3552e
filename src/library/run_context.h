// What the library code of one run works with: the values fixed at start-up and the
// seams through which it reaches the network and child processes. Built once on the main
// thread before the first task starts; only read afterwards, from every task at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/error.h"
#include "net/http.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace tunevane {

class CoverCache;
class RunStop;

struct RunContext {
  std::string playlistsBaseDir;  // root of the library
  std::string accessToken;       // bearer token for the Spotify Web API
  std::string spotifyApiBaseUrl;
  std::string defaultSpotifyCoverUrl;
  std::string youtubeCoverUrl;

  // A new HTTP client with default settings.
  std::function<std::unique_ptr<net::HttpTransport>()> newHttpClient;
  // Starts the yt-dlp children.
  platform::ProcessRunner* processes = nullptr;
  // The yt-dlp program path: the locator's cached answer.
  std::function<std::string()> ytDlpProgram;
  // The ffmpeg that tags each download; empty: downloads are not tagged.
  std::string ffmpegProgram;
  // The run's album covers, fetched once per address; none: tags carry no cover.
  CoverCache* covers = nullptr;
  // The working folder of the yt-dlp calls that need none of their own (titles, listings,
  // searches): the system folder, never the folder the program was started from, where
  // yt-dlp would read a yt-dlp.conf. A download works in its staging folder instead.
  std::string toolFolder;
  // The stop that YouTube's first refusal sets; searches and downloads look at it before
  // each yt-dlp call. None: nothing stops them.
  RunStop* stop = nullptr;
  // Waits before a rate-limited Web API request is asked again.
  std::function<void(std::chrono::seconds)> sleep = [](std::chrono::seconds wait) {
    std::this_thread::sleep_for(wait);
  };
};

}  // namespace tunevane

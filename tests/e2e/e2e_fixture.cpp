#include "e2e/e2e_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/path.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace tunevane::e2e {

namespace fs = std::filesystem;

namespace {
// Going through u8string tells the path that the bytes are UTF-8; from a plain std::string Windows
// would read them in its own narrow encoding.
fs::path fsPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string utf8(const fs::path& path) {
  // The generic form has "/" between elements on every platform, so tests can compare the same
  // keys everywhere.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}
}  // namespace

std::string testProgramDir() { return parentPath(testing::ownExecutablePath()); }
std::string standinProgram() {
  return joinPath({testProgramDir(), "standin", TUNEVANE_STANDIN_NAME});
}
std::string stubYtDlpProgram() {
  return joinPath({testProgramDir(), "standin", TUNEVANE_STUB_YTDLP_NAME});
}
std::string stubFfmpegProgram() {
  return joinPath({testProgramDir(), "standin", TUNEVANE_STUB_FFMPEG_NAME});
}
std::string programUnderTest() { return joinPath({testProgramDir(), TUNEVANE_UNDER_TEST_NAME}); }

std::vector<standin::RequestRecord> ProgramRun::requestsOf(const std::string& service) const {
  std::vector<standin::RequestRecord> out;
  for (const auto& record : requests) {
    // value() reads a record without a service as "" instead of throwing; records with an "event"
    // member are not counted as requests.
    if (record.value("service", "") == service && !record.contains("event")) out.push_back(record);
  }
  return out;
}

// The folders are built from root_.path(), and members are initialized in the order of their
// declaration, so root_ has to stay declared before them.
EndToEnd::EndToEnd()
    : home_(joinPath({root_.path(), "home"})),
      state_(joinPath({root_.path(), "state"})),
      bin_(joinPath({root_.path(), "bin"})),
      launch_(joinPath({root_.path(), "launch"})) {
  platform::createDirectories(home_);
  platform::createDirectories(bin_);
  platform::createDirectories(launch_);
  // The program's own home, plain lines, debug lines, the build's Spotify pair.
  setEnv("HOME", home_);
  setEnv("USERPROFILE", home_);
  setEnv("NO_COLOR", "1");
  setEnv("DEBUG", "true");
  for (const char* name : {"SPOTIFY_CLIENT_ID", "SPOTIFY_CLIENT_SECRET", "SPOTIPY_CLIENT_ID",
                           "SPOTIPY_CLIENT_SECRET"}) {
    setEnv(name, "");
  }
  const std::string path = platform::getEnv("PATH").value_or("");
  // With bin_ in front, a program a test puts there is found before an installed one of the same
  // name.
  setEnv("PATH", bin_ + (nativePathStyle() == PathStyle::windows ? ";" : ":") + path);
}

EndToEnd::~EndToEnd() {
  stopStandIn();
  // Newest first: a variable set twice gets its value from before the test back, not the
  // one its first setting replaced later.
  while (!env_.empty()) env_.pop_back();
}

void EndToEnd::setEnv(const std::string& name, const std::string& value) {
  env_.push_back(std::make_unique<testing::ScopedEnv>(name, value));
}

nlohmann::json EndToEnd::scenario(const std::string& name) {
  std::ifstream in(fsPath(joinPath({testProgramDir(), "e2e-scenarios", name})), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // A file that cannot be opened leaves the content empty, and parse() throws on that.
  return nlohmann::json::parse(content.str());
}

void EndToEnd::startStandIn(const nlohmann::json& scenario) {
  stopStandIn();
  const std::string file = joinPath({root_.path(), "scenario.json"});
  {
    // The inner block closes the stream, so the whole scenario is on disk before start() is given
    // the file.
    std::ofstream out(fsPath(file), std::ios::binary | std::ios::trunc);
    out << scenario.dump(1);
  }
  standin::Ports ports{TUNEVANE_TEST_CATALOGUE_PORT, TUNEVANE_TEST_ACCOUNTS_PORT,
                       TUNEVANE_TEST_API_PORT, 0};
  auto started = standin::StandIn::start(file, state_, ports, [this](const auto& record) {
    std::lock_guard lock(mutex_);
    seen_.push_back(record);
    changed_.notify_all();
  });
  // A failed assertion returns from this function only: standIn_ stays empty and the calling test
  // goes on unless it checks for the failure.
  ASSERT_TRUE(started) << started.error().message();
  standIn_ = std::move(*started);
  mediaBaseUrl_ = standIn_->mediaBaseUrl();
}

void EndToEnd::stopStandIn() { standIn_.reset(); }

ProgramRun EndToEnd::runProgram(const std::vector<std::string>& wrapper,
                                const std::vector<std::string>& args) {
  {
    std::lock_guard lock(mutex_);
    // Records pile up over all runs of a test. With 40 seen so far the mark is 40, and if this run
    // adds 5, it returns those at 40 to 44.
    runStart_ = seen_.size();
  }
  platform::ProcessSpec spec;
  spec.program = programUnderTest();
  // The program's path must be appended before spec.program is overwritten. A wrapper {"w", "a"}
  // with args {"b"} starts "w" with the arguments "a", the program under test and "b".
  if (!wrapper.empty()) {
    spec.args.assign(wrapper.begin() + 1, wrapper.end());
    spec.args.push_back(spec.program);
    spec.program = wrapper.front();
  }
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  spec.workingDir = launch_;
  // Runs on its own thread so that the wait below can have a limit. The task holds spec by
  // reference, which is why spec must outlive it; get() makes sure of that.
  auto child = std::async(std::launch::async, [&] { return platform::systemProcessRunner().run(spec); });
  if (child.wait_for(std::chrono::minutes(15)) != std::future_status::ready) {
    std::fprintf(stderr, "FATAL: the program did not end\n");
    std::fflush(stderr);
    // The destructor of a future from std::async waits for its task, so returning or throwing here
    // would hang as well. _Exit() runs no destructors and need not flush streams, hence the
    // explicit flush before it.
    std::_Exit(1);
  }
  const platform::ProcessResult result = child.get();
  ProgramRun run;
  run.out = result.out;
  run.err = result.err;
  if (result.status) {
    run.exitCode = 0;
  } else {
    const std::string why = result.status.error().message();
    // The exit code is only available as text: "exit status " is 12 characters long, so "exit
    // status 3" is read from its "3". Any other failure gives -1.
    run.exitCode = why.starts_with("exit status ") ? std::atoi(why.c_str() + 12) : -1;
  }
  std::lock_guard lock(mutex_);
  run.requests.assign(seen_.begin() + static_cast<std::ptrdiff_t>(runStart_), seen_.end());
  return run;
}

std::string EndToEnd::library() const { return joinPath({home_, "Desktop", "playlists"}); }

std::map<std::string, long long> EndToEnd::libraryFiles() const {
  std::map<std::string, long long> files;
  std::error_code ec;
  const fs::path base = fsPath(library());
  // The error_code overloads make a library folder that does not exist an empty map rather than an
  // exception.
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file()) {
      const std::string path = utf8(fs::relative(it->path(), base));
      if (!isCrateFile(path)) files[path] = static_cast<long long>(it->file_size());
    }
  }
  return files;
}

bool EndToEnd::isCrateFile(const std::string& relative) {
  // The two XML names match only at the library's root because the whole relative path is
  // compared; "Set/rekordbox.xml" counts as an ordinary file. Playlists match at any depth.
  return relative == "rekordbox.xml" || relative == "rekordbox (Tunevane).xml" ||
         relative.ends_with(".m3u8");
}

std::map<std::string, std::string> EndToEnd::crateFiles() const {
  std::map<std::string, std::string> files;
  std::error_code ec;
  const fs::path base = fsPath(library());
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const std::string path = utf8(fs::relative(it->path(), base));
    if (!it->is_regular_file() || !isCrateFile(path)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    files[path] = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

void EndToEnd::wakeWaiters() {
  // Taking the lock keeps the notification from falling between a waiter's check and its going to
  // sleep, where it would be lost.
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

bool EndToEnd::waitForRecord(const std::function<bool(const standin::RequestRecord&)>& match,
                             int seconds) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
    // Each wake-up searches again from the start of the run, so match may see the same record
    // several times. It is called with mutex_ held and must not call wakeWaiters(), which would
    // lock it again.
    for (std::size_t i = runStart_; i < seen_.size(); ++i) {
      if (match(seen_[i])) return true;
    }
    // The extra call with an empty object lets match report an event that left no record, so it
    // has to cope with a record that lacks every field.
    return match(standin::RequestRecord::object());
  });
}

}  // namespace tunevane::e2e

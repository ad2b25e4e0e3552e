/*
 * Plays both sides of a faked download call. In the test, DownloadStub writes answer files by kind
 * into its temporary folder and names that folder in the environment. In the child, a static
 * initialiser finds the variable, appends its arguments to the calls file, prints the answer for
 * their kind and exits. The folder is the link between the processes, so answers have to be set
 * before the download starts.
 */
#include "download_stub.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/path.h"
#include "platform/env.h"
#include "tools/ytdlp.h"

namespace tunevane::testing {

namespace {

constexpr const char* kStubVariable = "TUNEVANE_TEST_DOWNLOAD_STUB_DIR";

std::string kindOf(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-J") return "search";
    if (args[i] == "-f" && i + 1 < args.size()) {
      return args[i + 1] == tools::kFirstTryFormat ? "first" : "second";
    }
  }
  return "other";
}

// Child side: record the call, answer, end before the test runner starts.
const bool kIsStub = [] {
  const std::string dir = platform::getEnv(kStubVariable).value_or("");
  if (dir.empty()) return false;
  std::vector<std::string> args = ownArguments();
  if (!args.empty()) args.erase(args.begin());
  {
    // The enclosing block closes the stream, because _Exit below flushes nothing.
    const std::string calls = joinPath({dir, "calls"});
    std::ofstream out(std::filesystem::path(std::u8string(calls.begin(), calls.end())),
                      std::ios::binary | std::ios::app);
    for (const std::string& arg : args) out << arg.size() << ':' << arg << '\n';
    out << '\n';
  }
  const std::string kind = kindOf(args);
  writeStdout(readFile(joinPath({dir, kind + ".out"})));
  writeStderr(readFile(joinPath({dir, kind + ".err"})));
  const std::string exitCode = readFile(joinPath({dir, kind + ".exit"}));
  std::_Exit(exitCode.empty() ? 0 : std::atoi(exitCode.c_str()));
}();

}  // namespace

DownloadStub::DownloadStub() : env_(kStubVariable, dir_.path()) {}

std::string DownloadStub::program() const { return ownExecutablePath(); }

void DownloadStub::answer(const std::string& kind, int exitCode, const std::string& out,
                          const std::string& err) {
  writeFile(joinPath({dir_.path(), kind + ".out"}), out);
  writeFile(joinPath({dir_.path(), kind + ".err"}), err);
  writeFile(joinPath({dir_.path(), kind + ".exit"}), std::to_string(exitCode));
}

// Each argument as "<length>:<bytes>\n"; an empty line ends a call.
std::vector<std::vector<std::string>> DownloadStub::calls() const {
  const std::string all = readFile(joinPath({dir_.path(), "calls"}));
  std::vector<std::vector<std::string>> calls(1);
  size_t at = 0;
  while (at < all.size()) {
    if (all[at] == '\n') {
      calls.emplace_back();
      ++at;
      continue;
    }
    const size_t colon = all.find(':', at);
    const size_t length = std::stoul(all.substr(at, colon - at));
    calls.back().push_back(all.substr(colon + 1, length));
    // Skips the colon, the bytes and the line break: for "2:-J" with its line break, at goes from
    // 0 to 5. The length lets an argument hold line breaks itself.
    at = colon + 1 + length + 1;
  }
  // The empty line after a call has already opened the next entry, so the last one is surplus.
  calls.pop_back();
  return calls;
}

}  // namespace tunevane::testing

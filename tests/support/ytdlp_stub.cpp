#include "support/ytdlp_stub.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "core/path.h"
#include "platform/env.h"

namespace tunevane::testing {

namespace {

constexpr const char* kStubVariable = "TUNEVANE_TEST_YTDLP_STUB_DIR";

std::filesystem::path fromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool contains(const std::vector<std::string>& args, std::string_view arg) {
  for (const std::string& a : args) {
    if (a == arg) return true;
  }
  return false;
}

// The first download try asks for this format selection; the second for another.
constexpr std::string_view kFirstTryFormat = "ba[ext=m4a]/ba/bestaudio/best";

std::string kindOf(const std::vector<std::string>& args) {
  if (contains(args, "-map_metadata")) return "tagging";
  if (contains(args, "--print")) return "title";
  if (contains(args, "-J")) {
    return !args.empty() && args.back().starts_with("ytsearch") ? "search" : "listing";
  }
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-f") return args[i + 1] == kFirstTryFormat ? "first" : "second";
  }
  return "other";
}

// The file name an output template gives, as yt-dlp makes it: "%%" is a literal "%",
// "%(ext)s" the audio format, "%(field|default)s" its default (no other field has a
// value here). Any other "%" is a template yt-dlp refuses: nothing.
std::optional<std::string> expandOutputTemplate(const std::string& outputTemplate,
                                                const std::string& ext) {
  std::string name;
  for (std::size_t at = 0; at < outputTemplate.size();) {
    if (outputTemplate[at] != '%') {
      name += outputTemplate[at++];
    } else if (outputTemplate.compare(at, 2, "%%") == 0) {
      name += '%';
      at += 2;
    } else if (outputTemplate.compare(at, 2, "%(") == 0) {
      const std::size_t close = outputTemplate.find(")s", at);
      if (close == std::string::npos) return std::nullopt;
      const std::string field = outputTemplate.substr(at + 2, close - at - 2);
      const std::size_t bar = field.find('|');
      name += field == "ext" ? ext : bar == std::string::npos ? "NA" : field.substr(bar + 1);
      at = close + 2;
    } else {
      return std::nullopt;
    }
  }
  return name;
}

// Writes the download's file where yt-dlp would, making its folders as yt-dlp does, and
// notes its path in the stub's folder.
void leaveDownloadedFile(const std::string& dir, const std::vector<std::string>& args,
                         const std::string& content) {
  std::string output, format;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-o") output = args[i + 1];
    if (args[i] == "--audio-format") format = args[i + 1];
  }
  if (output.empty()) return;
  const std::optional<std::string> expanded = expandOutputTemplate(output, format);
  if (!expanded) {
    writeStderr("ERROR: the output template holds a stray %: " + output + "\n");
    std::_Exit(2);
  }
  const std::string& file = *expanded;
  std::error_code ignored;
  std::filesystem::create_directories(fromUtf8(file).parent_path(), ignored);
  writeFile(file, content);
  std::ofstream(fromUtf8(joinPath({dir, "written"})), std::ios::binary | std::ios::app)
      << file << '\n';
}

}  // namespace

YtDlpStub::YtDlpStub() : env_(kStubVariable, dir_.path()) {}

std::string YtDlpStub::program() const { return ownExecutablePath(); }

void YtDlpStub::answer(const std::string& kind, const std::string& out, int exitCode,
                       const std::string& err) {
  writeFile(joinPath({dir_.path(), kind + ".out"}), out);
  writeFile(joinPath({dir_.path(), kind + ".err"}), err);
  writeFile(joinPath({dir_.path(), kind + ".exit"}), std::to_string(exitCode));
}

void YtDlpStub::leaveNoFile(const std::string& kind) {
  writeFile(joinPath({dir_.path(), kind + ".nofile"}), "yes");
}

void YtDlpStub::leaveEmptyTaggedFile() {
  writeFile(joinPath({dir_.path(), "tagging.empty"}), "yes");
}

void YtDlpStub::leaveFileOnFailure(const std::string& kind) {
  writeFile(joinPath({dir_.path(), kind + ".failfile"}), "yes");
}

// The calls file holds each argument as "<length>:<bytes>\n"; an empty line ends a call.
std::vector<std::vector<std::string>> YtDlpStub::calls() const {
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
    at = colon + 1 + length + 1;
  }
  calls.pop_back();
  return calls;
}

std::vector<std::string> YtDlpStub::writtenFiles() const {
  std::vector<std::string> files;
  const std::string all = readFile(joinPath({dir_.path(), "written"}));
  for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
    files.push_back(all.substr(at, end - at));
  }
  return files;
}

bool actAsYtDlpStubIfAsked() {
  const std::string dir = platform::getEnv(kStubVariable).value_or("");
  if (dir.empty()) return false;

  std::vector<std::string> args = ownArguments();
  if (!args.empty()) args.erase(args.begin());
  {
    std::ofstream calls(fromUtf8(joinPath({dir, "calls"})), std::ios::binary | std::ios::app);
    for (const std::string& arg : args) calls << arg.size() << ':' << arg << '\n';
    calls << '\n';
  }
  const std::string kind = kindOf(args);
  const std::string exitCode = readFile(joinPath({dir, kind + ".exit"}));
  // A download that succeeds leaves its converted file where the output template says, as
  // yt-dlp does; a failing one only when asked to.
  if (kind == "first" || kind == "second") {
    const bool succeeds = exitCode.empty() || exitCode == "0";
    if (succeeds && readFile(joinPath({dir, kind + ".nofile"})).empty()) {
      leaveDownloadedFile(dir, args, "converted audio");
    } else if (!succeeds && !readFile(joinPath({dir, kind + ".failfile"})).empty()) {
      leaveDownloadedFile(dir, args, "cut-off audio");
    }
  }
  if (kind == "tagging" && !readFile(joinPath({dir, "tagging.empty"})).empty() &&
      args.back().starts_with("file:")) {
    writeFile(args.back().substr(5), "");
  }
  writeStdout(readFile(joinPath({dir, kind + ".out"})));
  writeStderr(readFile(joinPath({dir, kind + ".err"})));
  std::_Exit(exitCode.empty() ? 0 : std::atoi(exitCode.c_str()));
}

}  // namespace tunevane::testing

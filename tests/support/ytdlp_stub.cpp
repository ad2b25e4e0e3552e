#include "support/ytdlp_stub.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/temp_dir.h"

namespace tunevane::testing {

namespace {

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
constexpr std::string_view kFirstTryFormat = "bestaudio/best";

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

// Writes the download's file where yt-dlp would, making its folders as yt-dlp does.
// Nothing when the output template is one yt-dlp refuses.
std::optional<std::string> leaveDownloadedFile(const std::vector<std::string>& args,
                                               const std::string& content) {
  std::string output, format;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-o") output = args[i + 1];
    if (args[i] == "--audio-format") format = args[i + 1];
  }
  if (output.empty()) return std::string();
  const std::optional<std::string> file = expandOutputTemplate(output, format);
  if (!file) return std::nullopt;
  std::error_code ignored;
  std::filesystem::create_directories(fromUtf8(*file).parent_path(), ignored);
  writeFile(*file, content);
  return file;
}

}  // namespace

std::string YtDlpStub::program() const { return "yt-dlp (the tests' stand-in)"; }

void YtDlpStub::answer(const std::string& kind, const std::string& out, int exitCode,
                       const std::string& err) {
  std::lock_guard lock(mutex_);
  answers_[kind] = {out, err, exitCode};
}

void YtDlpStub::leaveNoFile(const std::string& kind) {
  std::lock_guard lock(mutex_);
  noFile_.insert(kind);
}

void YtDlpStub::leaveFileOnFailure(const std::string& kind) {
  std::lock_guard lock(mutex_);
  fileOnFailure_.insert(kind);
}

void YtDlpStub::reportStream(const std::string& line) {
  std::lock_guard lock(mutex_);
  streamReport_ = line;
}

void YtDlpStub::leaveEmptyTaggedFile() {
  std::lock_guard lock(mutex_);
  emptyTaggedFile_ = true;
}

std::vector<std::vector<std::string>> YtDlpStub::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> YtDlpStub::writtenFiles() const {
  std::lock_guard lock(mutex_);
  return written_;
}

platform::ProcessResult YtDlpStub::run(const platform::ProcessSpec& spec) {
  platform::ProcessResult result;
  if (spec.program != program()) {
    result.status = platform::ChildOutcome::notRun(Error("fork/exec " + spec.program + ": no such program"));
    return result;
  }
  std::lock_guard lock(mutex_);
  const std::vector<std::string>& args = spec.args;
  calls_.push_back(args);
  const std::string kind = kindOf(args);
  const Answer answer = answers_.contains(kind) ? answers_[kind] : Answer{};
  // A download that succeeds leaves its converted file where the output template says, as
  // yt-dlp does; a failing one only when asked to.
  Answer given = answer;
  if (kind == "first" || kind == "second") {
    const bool succeeds = answer.exitCode == 0;
    std::optional<std::string> file = std::string();
    if (succeeds && !noFile_.contains(kind)) {
      file = leaveDownloadedFile(args, "converted audio");
    } else if (!succeeds && fileOnFailure_.contains(kind)) {
      file = leaveDownloadedFile(args, "cut-off audio");
    }
    if (!file) {
      given = {"", "ERROR: the output template holds a stray %\n", 2};
    } else if (!file->empty()) {
      written_.push_back(*file);
    }
    for (std::size_t i = 0; i + 2 < args.size(); ++i) {
      if (args[i] != "--print-to-file" || !succeeds || streamReport_.empty()) continue;
      if (const std::optional<std::string> report = expandOutputTemplate(args[i + 2], "")) {
        writeFile(*report, streamReport_ + "\n");
      }
    }
  }
  if (kind == "tagging" && emptyTaggedFile_ && !args.empty() && args.back().starts_with("file:")) {
    writeFile(args.back().substr(5), "");
  }
  // Captured as a real child's streams are: both into `out` when merged, each on its own
  // otherwise.
  if (spec.mergeOutput) {
    result.out = given.out + given.err;
  } else {
    if (spec.stdoutMode == platform::StreamMode::capture) result.out = given.out;
    if (spec.stderrMode == platform::StreamMode::capture) result.err = given.err;
  }
  if (given.exitCode != 0) {
    result.status = platform::ChildOutcome::exited(static_cast<std::uint32_t>(given.exitCode));
  }
  return result;
}

}  // namespace tunevane::testing

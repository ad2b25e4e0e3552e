/*
 * Puts a program in the place of yt-dlp so that searches get a local answer. writeYtDlpFront
 * writes a shell script that passes the index and the real yt-dlp as leading arguments;
 * runYtDlpFront then decides, from the caller's arguments alone, between answering and running the
 * real program. Its return value serves as the process's exit code.
 */
#include "standin/front.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/path.h"
#include "platform/process.h"
#include "standin/search_answer.h"
#include "standin/standin.h"

namespace tunevane::standin {

namespace {

// Inside single quotes the shell gives a meaning to the quote itself alone, so each one closes the
// string, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

Status writeYtDlpFront(const std::string& dir, const std::string& standinProgram,
                       const std::string& indexPath, const std::string& realYtDlp) {
  namespace fs = std::filesystem;
  const fs::path folder(std::u8string(dir.begin(), dir.end()));
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path script = folder / "yt-dlp";
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n"
           "# Offline yt-dlp: searches come from the stand-in's index, all else goes to the\n"
           "# real yt-dlp.\n"
        << "exec " << shellQuote(standinProgram) << " --ytdlp-front-run " << shellQuote(indexPath)
        << " " << shellQuote(realYtDlp) << " \"$@\"\n";
    if (!out) return fail("cannot write " + script.string());
  }
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec,
                  ec);
  if (ec) return fail("cannot make " + script.string() + " executable: " + ec.message());
  return {};
}

int runYtDlpFront(const std::string& indexPath, const std::string& realYtDlp,
                  const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // The first search argument decides; other options and later searches are not looked at.
    if (!parseSearchQuery(arg)) continue;
    const Result<std::string> answer = answerSearch(indexPath, arg);
    if (!answer) {
      std::fprintf(stderr, "ERROR: %s\n", answer.error().message().c_str());
      return 1;
    }
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  platform::ProcessSpec spec;
  spec.program = realYtDlp;
  spec.args = args;
  spec.stdoutMode = platform::StreamMode::inherit;
  spec.stderrMode = platform::StreamMode::inherit;
  std::fflush(stdout);
  const platform::ProcessResult result = platform::systemProcessRunner().run(spec);
  if (result.status) return 0;
  const std::string why = result.status.error().message();
  // The child's exit code is known only through the error text: "exit status 2" gives 2, the
  // number starting at character 12. Any other failure counts as 1.
  return why.starts_with("exit status ") ? std::atoi(why.c_str() + 12) : 1;
}

}  // namespace tunevane::standin

#include "platform/command_line.h"

namespace tunevane::platform {

namespace {
bool needsQuotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}
}  // namespace

std::string quoteWindowsArgument(std::string_view arg) {
  if (!needsQuotes(arg)) return std::string(arg);
  std::string out;
  out.reserve(arg.size() + 2);
  out += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // The runtime halves a run of backslashes before a quote: double the run, then
      // escape the quote itself.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // The same halving applies before the closing quote.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string line;
  // File names cannot hold quotes; a blank is the only reason to wrap the program.
  if (program.empty() || program.find_first_of(" \t") != std::string_view::npos) {
    line += '"';
    line += program;
    line += '"';
  } else {
    line += program;
  }
  for (const std::string& arg : args) {
    line += ' ';
    line += quoteWindowsArgument(arg);
  }
  return line;
}

}  // namespace tunevane::platform

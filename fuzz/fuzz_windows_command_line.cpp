// Arguments that carry outside data (playlist IDs, addresses, file paths) written into a
// Windows command line must come back from the C runtime's reading as the same arguments:
// never split, joined, or changed. Input: program NUL argument NUL argument ...
#include "fuzz_support.h"
#include "platform/command_line.h"

namespace {

// The Microsoft C runtime's reading of a command line (the rules of parse_cmdline in the
// UCRT): the program name runs to the next quote when it starts with one, else to the
// first blank or tab; then arguments are split at blanks and tabs outside quotes,
// 2n backslashes before a quote give n and the quote toggles quoting, 2n+1 give n and a
// literal quote, and inside quotes a doubled quote gives one literal quote.
std::vector<std::string> readCommandLine(std::string_view line, std::string& program) {
  std::size_t i = 0;
  program.clear();
  if (i < line.size() && line[i] == '"') {
    ++i;
    while (i < line.size() && line[i] != '"') program += line[i++];
    if (i < line.size()) ++i;
  } else {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') program += line[i++];
  }

  std::vector<std::string> args;
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < line.size()) {
      if (!quoted && (line[i] == ' ' || line[i] == '\t')) break;
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
          ++i;
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && backslashes == 0) arg += line[i++];
      }
    }
    args.push_back(std::move(arg));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunevane;
  const auto parts = fuzz::splitParts(fuzz::asText(data, size));
  // A file name holds no quote, so the program is read back by its simpler rule.
  const std::string_view program = parts[0];
  if (program.find('"') != std::string_view::npos) return 0;
  const std::vector<std::string> args(parts.begin() + 1, parts.end());

  const std::string line = platform::windowsCommandLine(program, args);
  std::string readProgram;
  const auto readArgs = readCommandLine(line, readProgram);
  FUZZ_CHECK(readProgram == program, line);
  FUZZ_CHECK(readArgs == args, line);
  for (const std::string& arg : args) {
    const std::string quoted = platform::quoteWindowsArgument(arg);
    std::string ignored;
    FUZZ_CHECK(readCommandLine("p " + quoted, ignored) == std::vector<std::string>{arg}, quoted);
  }
  return 0;
}

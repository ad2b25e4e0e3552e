// What the command line asks for. A start with no arguments is a run.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tunevane {

inline constexpr std::string_view kProgramVersion = "1.0.0";

enum class StartAction {
  run,      // no arguments: sync the library
  preview,  // --dry-run or -n: read everything, change nothing, report
  help,     // --help: the usage, then exit 0
  version,  // --version: the version, then exit 0
  unknown,  // any other argument: one error line, then exit 2
};

struct StartOptions {
  StartAction action = StartAction::run;
  std::string unknownArgument;  // the first argument not understood
};

// The arguments after the program's name. The first argument not understood wins over
// every other; then --help, then --version, then a preview.
StartOptions parseStartOptions(std::span<const std::string> args);

// The text --help prints.
std::string usageText();

// The error line for an argument not understood, naming it (control characters escaped).
std::string unknownArgumentText(std::string_view argument);

// Does what the arguments ask: a run or a preview (see runProgram), or the usage, the
// version or the error line without anything else. Returns the exit code.
int startProgram(std::span<const std::string> args);

}  // namespace tunevane

// The test program doubles as the child of the process tests: started with
// TUNEVANE_TEST_CHILD=1 in its environment, it carries out the action that its arguments
// name and exits before any test runs.
//
// Actions (first argument):
//   args A B ...        write each argument framed by frameArguments
//   env NAME            write the variable's value, or "<unset>"
//   flood MIB           write floodText('o', ...) to stdout and floodText('e', ...) to
//                       stderr, MIB mebibytes each, interleaved in chunks
//   script STEP ...     out:TEXT / err:TEXT write, sleep:MS waits, touch:PATH creates an
//                       empty file, exit:N ends with N, ignore-ctrl-c does what it says
//   relay OUT ERR       run "script out:grand-out err:grand-err" with those stream modes
//                       (inherit / discard), then write "relay-done"
//   orphan MS FILE      start "script touch:FILE sleep:MS" with our stdout, then exit as
//                       soon as FILE exists (exit code 102 when it does not appear)
//   leave-holder FILE   leave this program running as "hold FILE" with our stdout and
//                       stderr, write "tool-done" and exit
//   hold FILE           wait until FILE exists, at most a minute
//   fds                 write our open file descriptors, ascending, separated by blanks
//   find NAME DIR MODE  from working directory DIR, write "ok:<path>" or "error:<message>"
//                       for findProgram(NAME); MODE "no-cwd" first sets
//                       NoDefaultCurrentDirectoryInExePath
//   recycle PATH        move PATH to the recycle bin: write "ok", "refused:<message>" (no
//                       recycle bin takes it) or "error:<message>"
//   error-mode          write systemErrorMode()
//   quiet-error-mode    call suppressSystemErrorDialogs, then write systemErrorMode(), "|"
//                       and what the child "error-mode" writes
//   get URL             write "ok:<body>" or "error:<message>" for one GET of URL
//   interrupt DIR MS    (Windows) take a console of our own, end gracefully on interrupts
//                       (grace: a minute) with an end hook that writes DIR/before-end,
//                       start a grandchild that ignores Ctrl+C, touches DIR/started, sleeps
//                       MS and touches DIR/ended, then raise Ctrl+C on our console once
//                       DIR/started exists. The hook writes "ended" or "running": whether
//                       DIR/ended existed when it ran. Exit codes when the end never comes:
//                       102 no grandchild, 103 no end, 104 no console, 105 no event
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"

namespace tunevane::testing {

inline constexpr const char* kChildVariable = "TUNEVANE_TEST_CHILD";

// Each argument as "<byte length>:<bytes>\n".
std::string frameArguments(const std::vector<std::string>& args);

// `bytes` bytes of a pattern that shows lost, repeated or reordered chunks.
std::string floodText(char tag, size_t bytes);

// This process's system error mode in decimal (Windows); "none" where there is none.
std::string systemErrorMode();

// True when this Windows program runs under Wine, which does not pass the error mode on
// to children as Windows does.
bool runningUnderWine();

// A spec that runs this test program as the child with `args`.
platform::ProcessSpec childSpec(std::vector<std::string> args);

}  // namespace tunevane::testing

// One start of the program: one complete run, or a preview of one.
#pragma once

namespace tunevane {

enum class RunMode {
  sync,     // the run itself
  preview,  // reads what a run reads, changes nothing, reports what a run would change
};

// Runs the start-up sequence, the playlists, the downloads and the tidying, then waits
// for a line on standard input. Returns the exit code: 0 after a complete run. The two
// fatal start-up failures end the process from inside with exit code 1. A preview
// installs no tool, makes no folder, and in place of the downloads, the tidying and the
// prune reports what they would do.
int runProgram(RunMode mode = RunMode::sync);

}  // namespace tunevane

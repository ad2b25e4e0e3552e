// One start of the program: one complete run.
#pragma once

namespace tunevane {

// Runs the start-up sequence, the playlists, the downloads and the tidying, then waits
// for a line on standard input. Returns the exit code: 0 after a complete run. The two
// fatal start-up failures end the process from inside with exit code 1.
int runProgram();

}  // namespace tunevane

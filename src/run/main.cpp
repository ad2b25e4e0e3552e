#include "run/program.h"

// The program reads no arguments: one start is one complete run.
int main() { return tunevane::runProgram(); }

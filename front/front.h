#pragma once
// The program as its user starts it.

namespace cifsplit {

// Asks the questions, splits the file named, and returns the exit status.
int run_program(int argc, char** argv);

}  // namespace cifsplit

// Runs a program as a user would from a shell, with standard input from /dev/null (so never a
// terminal), and collects what it printed and how it ended.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace tarnwick::test {

struct ProgramResult {
  int status = -1;  // the exit status, -1 when the program did not exit normally
  std::string out, err;
};

// A signal sent to the program once it has run for `after`, as a user's Ctrl-C or a kill would.
struct Interruption {
  int signal = 0;  // 0: none
  std::chrono::microseconds after{0};
};

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = ".", Interruption interruption = {});

}  // namespace tarnwick::test

// Runs a program as a user would from a shell, with standard input from /dev/null (so never a
// terminal), and collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace tarnwick::testing {

struct ProgramResult {
  int status = -1;  // the exit status, -1 when the program did not exit normally
  std::string out, err;
};

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = ".");

}  // namespace tarnwick::testing

// The command line of tarnwick-cli.
#pragma once

#include <string>
#include <vector>

#include "jobs/Job.h"

namespace tarnwick::cli {

enum class Overwrite { Ask, Yes, No };

struct Arguments {
  bool help = false;
  bool version = false;
  std::string command;
  const jobs::Job* job = nullptr;  // the command's job; nullptr for info
  bool keepBackups = true;
  bool forceText = false;  // --force: convert a file with bytes no text holds all the same
  Overwrite overwrite = Overwrite::Ask;
  bool quiet = false;
  bool recursive = false;  // the operands that are directories stand for the files of their trees
  bool namesFromFile = false;
  std::string
      files0From;  // with namesFromFile: the NUL-separated list of names, "-" standard input
  std::string outputDir;
  std::vector<std::string> files;
};

// The report command, which changes nothing and so is no job.
inline constexpr const char* kInfoCommand = "info";

// Parses argv[1..] with getopt_long: bundled short options (-Bq), "--" ends the options, long
// options may be abbreviated where that is unambiguous, and options may follow the operands. On
// a usage error returns false and sets `error` to a one-line reason.
bool ParseArguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error);

extern const char* const kUsage;
// Every option, one line each.
extern const char* const kOptionHelp;

}  // namespace tarnwick::cli

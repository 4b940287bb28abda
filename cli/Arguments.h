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
  bool verbose = false;    // one line per file with what was done
  bool keepDates = false;  // a rewritten file keeps its modification and access times
  bool newFile = false;    // files holds IN and OUT: the converted IN goes to the new file OUT
  bool recursive = false;  // the operands that are directories stand for the files of their trees
  bool namesFromFile = false;
  std::string
      files0From;  // with namesFromFile: the NUL-separated list of names, "-" standard input
  std::string outputDir;
  std::vector<std::string> files;
};

// The report command, which changes nothing and so is no job.
inline constexpr const char* kInfoCommand = "info";
// The FILE (or IN, OUT) that stands for standard input, or standard output.
inline constexpr const char* kStandardStream = "-";

// Parses argv[1..] with getopt_long: bundled short options (-Bq), "--" ends the options, long
// options may be abbreviated where that is unambiguous, and options may follow the operands. On
// a usage error returns false and sets `error` to a one-line reason.
bool ParseArguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error);

// The synopses of `command`, or with an empty one of every command, starting "usage: ".
std::string UsageText(const std::string& command);
// The options `command` takes (with an empty one every option), one line each.
std::string OptionHelp(const std::string& command);

}  // namespace tarnwick::cli

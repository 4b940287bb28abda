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
  const jobs::Job* job = nullptr;  // the command's job
  bool keepBackups = true;
  Overwrite overwrite = Overwrite::Ask;
  bool quiet = false;
  std::string outputDir;
  std::vector<std::string> files;
};

// Parses argv[1..]. On a usage error returns false and sets `error` to a one-line reason.
bool ParseArguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error);

extern const char* const kUsage;

}  // namespace tarnwick::cli

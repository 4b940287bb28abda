#include "cli/Arguments.h"

#include <string_view>

#include "jobs/JobTable.h"

namespace tarnwick::cli {

const char* const kUsage =
    "usage: tarnwick-cli wrd     [-B|--no-backup] [--overwrite-backup=ask|yes|no] [-q] FILE...\n"
    "       tarnwick-cli crlf    [-B|--no-backup] [--overwrite-backup=ask|yes|no] [-q] FILE...\n"
    "       tarnwick-cli headers -o DIR [-q] LOG...\n"
    "       tarnwick-cli --help | --version\n";

namespace {

bool ParseOverwrite(std::string_view value, Overwrite& overwrite) {
  if (value == "ask") overwrite = Overwrite::Ask;
  else if (value == "yes") overwrite = Overwrite::Yes;
  else if (value == "no") overwrite = Overwrite::No;
  else return false;
  return true;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Arguments& parsed, std::string& error) {
  parsed = Arguments{};
  if (args.empty()) {
    error = "no command given";
    return false;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    parsed.help = true;
    return true;
  }
  if (command == "--version") {
    parsed.version = true;
    return true;
  }
  parsed.job = jobs::FindJob(command);
  if (parsed.job == nullptr) {
    error = "unknown command '" + command + "'";
    return false;
  }
  const bool rewrites = parsed.job->rewritesInPlace;
  const bool outputDir = parsed.job->needsOutputDir;

  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      parsed.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "-q" || arg == "--quiet") {
      parsed.quiet = true;
    } else if (rewrites && (arg == "-B" || arg == "--no-backup")) {
      parsed.keepBackups = false;
    } else if (rewrites && arg.rfind("--overwrite-backup=", 0) == 0) {
      if (!ParseOverwrite(std::string_view(arg).substr(19), parsed.overwrite)) {
        error = "--overwrite-backup takes ask, yes or no, not '" + arg.substr(19) + "'";
        return false;
      }
    } else if (outputDir && (arg == "-o" || arg == "--output")) {
      if (i + 1 == args.size()) {
        error = "option " + arg + " needs a directory";
        return false;
      }
      parsed.outputDir = args[++i];
    } else if (outputDir && arg.rfind("--output=", 0) == 0) {
      parsed.outputDir = arg.substr(9);
    } else if (outputDir && arg.rfind("-o", 0) == 0) {
      parsed.outputDir = arg.substr(2);
    } else {
      error = "unknown option '" + arg + "' for " + command;
      return false;
    }
  }
  if (parsed.help) return true;
  if (outputDir && parsed.outputDir.empty()) {
    error = command + " needs an output directory: -o DIR";
    return false;
  }
  if (parsed.files.empty()) {
    error = std::string(outputDir ? "no LOG given" : "no FILE given");
    return false;
  }
  return true;
}

}  // namespace tarnwick::cli
